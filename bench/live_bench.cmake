# Times live reception in the window over a loopback socket (run by hand, offscreen).
add_executable(live_bench ${CMAKE_CURRENT_LIST_DIR}/live_bench.cpp)
target_link_libraries(live_bench PRIVATE takahe_qt takahe_sample_pass)
takahe_set_warnings(live_bench)
