# The chart's tests link the chart alone, so they build whatever state the rest of the window is in.
add_executable(trend_chart_tests ${CMAKE_CURRENT_LIST_DIR}/trend_chart_test.cpp)
set_target_properties(trend_chart_tests PROPERTIES AUTOMOC ON)
target_link_libraries(trend_chart_tests PRIVATE takahe_chart Qt6::Test)
takahe_set_warnings(trend_chart_tests)
add_test(NAME trend_chart_tests COMMAND trend_chart_tests)
set_tests_properties(trend_chart_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
