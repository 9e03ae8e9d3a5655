# kurofel_test_http: the fake HTTP server that the download tests talk to.
find_package(Threads REQUIRED)
kurofel_core_library(test_http
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FakeHttpServer.cpp
    DEPS Threads::Threads)
