# Hostile inputs: recordings and KISS servers against takahe7-decode end to end, and conf.ini
# against its parser. They need the headless command and the sample generator.

add_executable(hostile_tests
    ${CMAKE_CURRENT_LIST_DIR}/hostile_config_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostile_peer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostile_recording_test.cpp
)
target_link_libraries(hostile_tests PRIVATE takahe_core GTest::gtest GTest::gtest_main)
target_include_directories(hostile_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
if(TAKAHE_SANITIZE OR TAKAHE_FUZZ)
    set(takahe_hostile_sanitized 1)
else()
    set(takahe_hostile_sanitized 0)
endif()
target_compile_definitions(hostile_tests PRIVATE
    TAKAHE_DECODE_EXE="$<TARGET_FILE:takahe7-decode>"
    TAKAHE_MAKE_SAMPLE_EXE="$<TARGET_FILE:takahe7-make-sample>"
    TAKAHE_HOSTILE_SANITIZED=${takahe_hostile_sanitized})
add_dependencies(hostile_tests takahe7-decode takahe7-make-sample)
takahe_set_warnings(hostile_tests)
# Each child has its own hang guard of 120 s; a recording case may run two children.
gtest_discover_tests(hostile_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 400)
