target_sources(takahe_qt PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/trend_chart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trend_chart.h
)
