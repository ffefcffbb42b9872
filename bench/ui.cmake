# The window benchmark needs the Qt workbench.
if(KORIN_GUI)
  korin_add_bench(bench_ui SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_bench.cpp LIBS korin_ui)
endif()
