# nlohmann-json for the WebAssembly build: Debian's headers, reached as host_headers.cmake says.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
korin_host_headers(nlohmann_json nlohmann nlohmann/json.hpp)
if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KORIN_HOST_HEADERS})
endif()
