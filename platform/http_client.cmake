# The now-playing report's HTTP client on libcurl.
add_library(http_client STATIC HttpClient.h CurlHttpClient.cpp)
target_link_libraries(http_client PUBLIC platform_core PRIVATE PkgConfig::CURL)
