kelvo_bench(sound_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sound_bench.cpp LIBS runner_all)
