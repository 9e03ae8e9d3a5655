find_package(SQLite3 REQUIRED)
add_executable(bench_memtable ${CMAKE_CURRENT_LIST_DIR}/bench_memtable.cpp)
target_link_libraries(bench_memtable PRIVATE kurofel_memtable benchmark::benchmark SQLite::SQLite3)
kurofel_core_target(bench_memtable)
