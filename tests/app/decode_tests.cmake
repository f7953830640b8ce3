# End-to-end tests of takahe7-decode and the sample-pass generator, with the pieces they share.
add_executable(decode_tests
    ${CMAKE_CURRENT_LIST_DIR}/decode_end_to_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_sample_pass_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_csv_files_test.cpp
)
target_link_libraries(decode_tests PRIVATE takahe_decode takahe_sample_pass GTest::gtest
                                           GTest::gtest_main)
target_include_directories(decode_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(decode_tests PRIVATE
    TAKAHE_DECODE_EXE="$<TARGET_FILE:takahe7-decode>"
    TAKAHE_MAKE_SAMPLE_EXE="$<TARGET_FILE:takahe7-make-sample>"
    TAKAHE_DECODE_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/decode"
    TAKAHE_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(decode_tests takahe7-decode takahe7-make-sample)
takahe_set_warnings(decode_tests)
gtest_discover_tests(decode_tests DISCOVERY_TIMEOUT 60)
