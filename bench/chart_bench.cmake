# Times the trend chart's drawings of 1000 points, render included (run by hand, offscreen).
add_executable(chart_bench ${CMAKE_CURRENT_LIST_DIR}/chart_bench.cpp)
target_link_libraries(chart_bench PRIVATE takahe_chart)
takahe_set_warnings(chart_bench)
