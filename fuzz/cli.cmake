korin_add_fuzzer(fuzz_cli SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli_fuzz.cpp LIBS korin_cli
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/cli.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cli ${KORIN_FIXTURE_PROGRAMS})
