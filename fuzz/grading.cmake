# Test files up to 128 KB: large enough for keys of tens of thousands of dotted parts.
korin_add_fuzzer(fuzz_test_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_file_fuzz.cpp
                 LIBS korin_cli
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/test_file.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/test_file
                 MAX_LEN 131072)
korin_add_fuzzer(fuzz_listing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/listing_fuzz.cpp
                 LIBS korin_assembler
                 DICT ${CMAKE_CURRENT_SOURCE_DIR}/listing.dict
                 SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/listing)
