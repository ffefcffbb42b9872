korin_add_bench(bench_assembler SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/assembler_bench.cpp
                LIBS korin_assembler korin_editor)
