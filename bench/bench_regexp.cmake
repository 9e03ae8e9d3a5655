# The regular-expression engine against Oniguruma (Shift_JIS) on generated titles.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
add_executable(bench_regexp ${CMAKE_CURRENT_LIST_DIR}/bench_regexp.cpp)
target_link_libraries(bench_regexp PRIVATE kurofel_regexp benchmark::benchmark PkgConfig::ONIG)
kurofel_core_target(bench_regexp)
