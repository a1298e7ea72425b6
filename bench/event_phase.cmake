# Rebuilding the event lists and collision pairs of 500 objects with parent
# chains, and the collision phase over rooms of 200 and 1,000 instances.
kelvo_bench(event_phase_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_phase_bench.cpp LIBS runner_all game_writer)
