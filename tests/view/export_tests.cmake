# The export commands on a stand-in window: CSV, TLM report, screenshot and converter.
takahe_add_qt_test(export_actions_test
    ${CMAKE_CURRENT_LIST_DIR}/export_actions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_fake_window.h
)
