korin_add_fuzzer(fuzz_editor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/editor_fuzz.cpp
                 LIBS korin_assembler
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/assembler.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/assembler ${PROJECT_SOURCE_DIR}/examples)
