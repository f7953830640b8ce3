# The sample-pass generator: a library for the tests and benchmarks, and takahe7-make-sample.
add_library(takahe_sample_pass STATIC
    ${CMAKE_CURRENT_LIST_DIR}/pass_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sample_pass.cpp
    ${CMAKE_CURRENT_LIST_DIR}/telemetry_frame_encoder.cpp
)
target_link_libraries(takahe_sample_pass PUBLIC takahe_core)
takahe_set_warnings(takahe_sample_pass)

add_executable(takahe7-make-sample ${CMAKE_CURRENT_LIST_DIR}/make_sample_main.cpp)
target_link_libraries(takahe7-make-sample PRIVATE takahe_sample_pass)
takahe_set_warnings(takahe7-make-sample)
