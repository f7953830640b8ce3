# Live reception is a library of its own: its tests need no other part of the window, and the
# window gets it through takahe_qt.
add_library(takahe_live STATIC
    ${PROJECT_SOURCE_DIR}/acquisition/connection_states.h
    ${PROJECT_SOURCE_DIR}/acquisition/tcp_kiss_client.cpp
    ${PROJECT_SOURCE_DIR}/acquisition/tcp_kiss_client.h
    ${CMAKE_CURRENT_LIST_DIR}/live_reception.cpp
    ${CMAKE_CURRENT_LIST_DIR}/live_reception.h
)
set_target_properties(takahe_live PROPERTIES AUTOMOC ON)
target_link_libraries(takahe_live PUBLIC takahe_core Qt6::Widgets Qt6::Network)
takahe_set_warnings(takahe_live)
target_link_libraries(takahe_qt PUBLIC takahe_live)
