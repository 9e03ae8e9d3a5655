add_executable(bench_import ${CMAKE_CURRENT_LIST_DIR}/bench_import.cpp)
target_link_libraries(bench_import PRIVATE kurofel_database benchmark::benchmark kurofel_bench_child)
target_compile_definitions(bench_import PRIVATE
    KUROFEL_IMPORT_REFERENCE="${CMAKE_CURRENT_LIST_DIR}/import_reference.py"
    KUROFEL_PROGRAM="$<TARGET_FILE:Kurofel>")
# The whole automatic run starts the program itself.
add_dependencies(bench_import Kurofel)
kurofel_core_target(bench_import)
