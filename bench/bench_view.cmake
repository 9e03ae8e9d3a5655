add_executable(bench_view ${CMAKE_CURRENT_LIST_DIR}/bench_view.cpp)
target_link_libraries(bench_view PRIVATE kurofel_mainwindow benchmark::benchmark)
kurofel_core_target(bench_view)
