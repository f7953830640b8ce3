# The main window's widget tests, one executable per test class; `window_tests` builds them all.
set(_window_test_support
    ${CMAKE_CURRENT_LIST_DIR}/window_kiss_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/window_rig.h
)
set(_window_test_targets)
foreach(_name window_layout channel_selection record_browser kiss_import window_startup)
    takahe_add_qt_test(${_name}_tests ${CMAKE_CURRENT_LIST_DIR}/${_name}_test.cpp
                       ${_window_test_support})
    list(APPEND _window_test_targets ${_name}_tests)
endforeach()
add_custom_target(window_tests DEPENDS ${_window_test_targets})
