# takahe7-decode --connect end to end, against loopback KISS servers that the tests play.
add_executable(live_decode_tests ${CMAKE_CURRENT_LIST_DIR}/live_decode_test.cpp)
target_link_libraries(live_decode_tests PRIVATE GTest::gtest GTest::gtest_main)
target_include_directories(live_decode_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(live_decode_tests PRIVATE
    TAKAHE_DECODE_EXE="$<TARGET_FILE:takahe7-decode>")
add_dependencies(live_decode_tests takahe7-decode)
takahe_set_warnings(live_decode_tests)
gtest_discover_tests(live_decode_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
