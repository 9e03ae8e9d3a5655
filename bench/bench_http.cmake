# GetHttpFile against `curl -o` on a 50 MB document from a local server. The server is the
# tests' fake server, compiled in here because release builds leave tests/support out.
find_package(Threads REQUIRED)
add_executable(bench_http ${CMAKE_CURRENT_LIST_DIR}/bench_http.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/FakeHttpServer.cpp)
target_link_libraries(bench_http PRIVATE kurofel_plugins_core benchmark::benchmark Threads::Threads kurofel_bench_child)
kurofel_core_target(bench_http)
