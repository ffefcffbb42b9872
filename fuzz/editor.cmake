korin_add_fuzzer(fuzz_editor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/editor_fuzz.cpp
                 LIBS korin_assembler)
