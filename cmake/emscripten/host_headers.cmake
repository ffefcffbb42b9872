# korin_host_headers(PACKAGE FOLDER HEADER): a header-only library of the host for the
# WebAssembly build. Its folder under /usr/include is linked into KORIN_HOST_HEADERS, a folder
# of the build that holds nothing else, and PACKAGE_FOUND tells whether HEADER is there.
set(KORIN_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
function(korin_host_headers package folder header)
  set(${package}_HEADER ${header}-NOTFOUND)
  if(EXISTS /usr/include/${header})
    file(MAKE_DIRECTORY ${KORIN_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${folder} ${KORIN_HOST_HEADERS}/${folder} SYMBOLIC)
    set(${package}_HEADER ${KORIN_HOST_HEADERS}/${header})
  endif()
  include(FindPackageHandleStandardArgs)
  find_package_handle_standard_args(${package} REQUIRED_VARS ${package}_HEADER)
  set(${package}_FOUND ${${package}_FOUND} PARENT_SCOPE)
endfunction()
