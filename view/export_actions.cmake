target_sources(takahe_qt PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/export_actions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_actions.h
)
