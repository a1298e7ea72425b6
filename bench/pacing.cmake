kelvo_bench(pacing_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pacing_bench.cpp LIBS runner_all)
