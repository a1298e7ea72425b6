kelvo_bench(data_structures_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data_structures_bench.cpp LIBS runner_all)
