# The first notification of many new books through every channel, the mail to the tests'
# scripted SMTP server, compiled in here because release builds leave tests/support out.
find_package(Threads REQUIRED)
add_executable(bench_notify ${CMAKE_CURRENT_LIST_DIR}/bench_notify.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ScriptedMailServer.cpp)
target_link_libraries(bench_notify PRIVATE kurofel_mainwindow benchmark::benchmark Threads::Threads)
kurofel_core_target(bench_notify)
