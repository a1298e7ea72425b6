# Collision kernels: pair tests of 1,000 placements with rotated precise masks
# (half overlapping), beside the same placements unrotated, and the point and
# rectangle kernels; in tests per second.
kelvo_bench(collision_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision_bench.cpp LIBS runner_all game_writer)
