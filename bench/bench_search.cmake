add_executable(bench_search ${CMAKE_CURRENT_LIST_DIR}/bench_search.cpp)
target_link_libraries(bench_search PRIVATE kurofel_mainwindow benchmark::benchmark)
kurofel_core_target(bench_search)
