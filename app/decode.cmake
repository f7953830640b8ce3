# The headless decoder takahe7-decode; its pieces form a library for the tests and benchmarks.
# Neither links Qt: the live mode uses POSIX sockets.
add_library(takahe_decode STATIC
    ${CMAKE_CURRENT_LIST_DIR}/decode_live.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_sink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix_stop_signals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix_tcp_connect.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_csv_files.cpp
)
target_link_libraries(takahe_decode PUBLIC takahe_core)
takahe_set_warnings(takahe_decode)

add_executable(takahe7-decode ${CMAKE_CURRENT_LIST_DIR}/decode_main.cpp)
target_link_libraries(takahe7-decode PRIVATE takahe_decode)
target_compile_definitions(takahe7-decode PRIVATE TAKAHE_VERSION="${PROJECT_VERSION}")
takahe_set_warnings(takahe7-decode)
