# Core: output names, the CSV file, the TLM report, the screenshot path and converter command.
target_sources(takahe_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/converter_command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_outcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/obc_csv_export.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replace_all.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenshot_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tlm_report.cpp
)
# Qt: grabbing the window and starting the converter.
if(TAKAHE_BUILD_GUI)
    target_sources(takahe_qt PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/converter_launcher.cpp
        ${CMAKE_CURRENT_LIST_DIR}/converter_launcher.h
        ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp
        ${CMAKE_CURRENT_LIST_DIR}/screenshot.h
    )
endif()
