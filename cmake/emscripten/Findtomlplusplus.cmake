# toml++ for the WebAssembly build: Debian's headers, used header-only, since its compiled
# library is for the host. The headers are reached through a folder of their own, so that the
# host's other headers in /usr/include never shadow Emscripten's.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
korin_host_headers(tomlplusplus toml++ toml++/toml.h)
if(tomlplusplus_FOUND AND NOT TARGET tomlplusplus::tomlplusplus)
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KORIN_HOST_HEADERS}
    INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
endif()
