# Times the window's heavy paths with full histories, offscreen (run by hand; see README).
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE takahe_qt)
target_include_directories(window_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/view)
takahe_set_warnings(window_bench)
