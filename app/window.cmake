# takahe7: the window.
add_executable(takahe7 ${CMAKE_CURRENT_LIST_DIR}/window_main.cpp)
target_link_libraries(takahe7 PRIVATE takahe_qt)
takahe_set_warnings(takahe7)
