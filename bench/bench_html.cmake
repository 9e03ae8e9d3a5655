add_executable(bench_html ${CMAKE_CURRENT_LIST_DIR}/bench_html.cpp)
target_link_libraries(bench_html PRIVATE kurofel_plugins_core benchmark::benchmark kurofel_bench_child)
kurofel_core_target(bench_html)
