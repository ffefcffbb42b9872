# The emulator's tests and its fuzz target's checks built for WebAssembly, as node programs in
# KORIN_WASM_DIR/tests, so that the WebAssembly build's engines (the tier that makes modules at
# run time among them) pass them too; the native build's CTest runs them under node.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(korin_wasm_tests_dir ${KORIN_WASM_DIR}/tests)
set(korin_wasm_test_options -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/web/node_fetch.js")

add_executable(emulator_test_wasm
  ${CMAKE_CURRENT_LIST_DIR}/execute_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halt_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasm_tier_test.cpp)
target_link_libraries(emulator_test_wasm PRIVATE korin_emulator korin_test_support gtest gtest_main
                                                 korin_warnings)
target_link_options(emulator_test_wasm PRIVATE ${korin_wasm_test_options})

# The fuzz target's check of every engine against the reference, on its seeds and on inputs
# made from them.
add_executable(emulator_fuzz_wasm ${PROJECT_SOURCE_DIR}/fuzz/emulator_fuzz.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(emulator_fuzz_wasm PRIVATE korin_emulator korin_test_support korin_warnings)
target_link_options(emulator_fuzz_wasm PRIVATE ${korin_wasm_test_options} -sNODERAWFS=1)

set_target_properties(emulator_test_wasm emulator_fuzz_wasm PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${korin_wasm_tests_dir} SUFFIX .js)
