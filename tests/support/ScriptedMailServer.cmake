# kurofel_test_mail: the scripted SMTP and POP3 server that the mail tests talk to.
find_package(Threads REQUIRED)
kurofel_core_library(test_mail SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptedMailServer.cpp
    DEPS kurofel_platform Threads::Threads)
