korin_add_bench(bench_emulator SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/emulator_bench.cpp
                LIBS korin_debug korin_assembler korin_test_support)
korin_add_bench(bench_history SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/history_bench.cpp
                LIBS korin_debug korin_assembler korin_test_support)
korin_add_bench(bench_programs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/programs_bench.cpp
                LIBS korin_emulator korin_assembler)
korin_add_bench(bench_call_stack SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/call_stack_bench.cpp
                LIBS korin_debug korin_assembler)
