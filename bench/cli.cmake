korin_add_bench(bench_cli SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cli_bench.cpp LIBS korin_cli
                korin_assembler korin_emulator korin_test_support)
# The long-token benchmark starts the built tool as a process of its own, to measure its memory.
add_dependencies(bench_cli korin-cli)
target_compile_definitions(bench_cli PRIVATE KORIN_CLI="$<TARGET_FILE:korin-cli>")
