# The examples seed it with their sources only: their test files and LCD pictures are no source
# lines, and long lines of binary noise only slow every run down.
file(GLOB editor_example_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.txt)
set(editor_example_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/fuzz_editor)
file(REMOVE_RECURSE ${editor_example_seeds})
file(COPY ${editor_example_sources} DESTINATION ${editor_example_seeds})
korin_add_fuzzer(fuzz_editor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/editor_fuzz.cpp
                 LIBS korin_editor
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/assembler.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/assembler ${editor_example_seeds})
