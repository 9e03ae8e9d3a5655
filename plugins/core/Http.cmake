# The plug-ins fetch their pages with libcurl; the engine's tests talk to the fake server.
find_package(CURL REQUIRED)
target_link_libraries(kurofel_plugins_core PRIVATE CURL::libcurl)
if(TARGET plugins_core_tests)
    target_link_libraries(plugins_core_tests PRIVATE kurofel_test_http)
endif()
