kelvo_bench(file_functions_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/file_functions_bench.cpp LIBS runner_all)
