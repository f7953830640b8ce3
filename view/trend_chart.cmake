# The trend chart is a library of its own: its tests and benchmark need no other part of the
# window, and the window gets it through takahe_qt.
add_library(takahe_chart STATIC
    ${CMAKE_CURRENT_LIST_DIR}/chart_axis_labels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chart_axis_labels.h
    ${CMAKE_CURRENT_LIST_DIR}/chart_bars.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chart_bars.h
    ${CMAKE_CURRENT_LIST_DIR}/chart_series_style.h
    ${CMAKE_CURRENT_LIST_DIR}/chart_value_range.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chart_value_range.h
    ${CMAKE_CURRENT_LIST_DIR}/trend_chart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trend_chart.h
)
set_target_properties(takahe_chart PROPERTIES AUTOMOC ON)
target_include_directories(takahe_chart PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(takahe_chart PUBLIC Qt6::Widgets QCustomPlotQt6::QCustomPlotQt6)
takahe_set_warnings(takahe_chart)
target_link_libraries(takahe_qt PUBLIC takahe_chart)
