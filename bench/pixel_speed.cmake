# pixel_speed: the pixel loop's speed as a plain program, in the native build and in the
# WebAssembly one (a module for node), which `make bench-wasm` runs side by side.
add_executable(pixel_speed ${CMAKE_CURRENT_LIST_DIR}/pixel_speed.cpp)
target_link_libraries(pixel_speed PRIVATE korin_workbench korin_test_support korin_warnings)
if(EMSCRIPTEN)
  target_link_options(pixel_speed PRIVATE
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createPixelSpeed -sENVIRONMENT=node
    -sEXPORTED_FUNCTIONS=_main,_pixelLoopSpeed
    -sALLOW_MEMORY_GROWTH=1
    "SHELL:--extern-pre-js ${PROJECT_SOURCE_DIR}/src/web/node_require.js"
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/web/node_fetch.js")
  set_target_properties(pixel_speed PROPERTIES SUFFIX .mjs)
endif()
