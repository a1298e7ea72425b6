# Place tests of the instance commands among 1,000 solid instances: one
# place_free probe, a 100-step move to contact, and, as the floor, the same
# pair tests called directly without the selection and the temporary move.
kelvo_bench(command_move_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_move_bench.cpp LIBS runner_all game_writer)
