# The libcurl loop shared by the HTTP fetches and the mail connections.
find_package(CURL REQUIRED)
target_link_libraries(kurofel_common PUBLIC CURL::libcurl)
