korin_add_bench(bench_trace SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/trace_bench.cpp
                LIBS korin_cli korin_test_support)
korin_add_bench(bench_grading SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/grading_bench.cpp
                LIBS korin_grading)
