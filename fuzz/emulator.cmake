korin_add_fuzzer(fuzz_emulator SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emulator_fuzz.cpp
                 LIBS korin_emulator korin_test_support
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/emulator.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/emulator)
