korin_add_bench(bench_line_counts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/line_counts_bench.cpp
                LIBS korin_debug korin_assembler korin_test_support)
