# Output names, the OBC CSV file, the TLM report, the screenshot path and converter command.
target_sources(core_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/obc_csv_export_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_name_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenshot_path_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tlm_report_test.cpp
)
