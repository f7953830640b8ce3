# Decoding throughput of the file road (frames/s, MB/s); build Release to measure.
find_package(benchmark REQUIRED)
add_executable(decode_bench ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE takahe_decode takahe_sample_pass benchmark::benchmark)
takahe_set_warnings(decode_bench)
