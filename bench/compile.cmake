# Compiling script text: MB/s over a generated 1 MB corpus, beside luac5.4 -p.
kelvo_bench(compile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/compile_bench.cpp LIBS runner_all)
