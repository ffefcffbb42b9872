korin_add_bench(bench_cli SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli_bench.cpp LIBS korin_cli
                korin_assembler korin_emulator korin_test_support)
