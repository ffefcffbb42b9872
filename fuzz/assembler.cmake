korin_add_fuzzer(fuzz_assembler SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/assembler_fuzz.cpp
                 LIBS korin_assembler korin_emulator
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/assembler.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/assembler ${KORIN_FIXTURE_PROGRAMS})
