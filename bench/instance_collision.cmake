# Instance collision tests: 1,000 instances with rotated precise masks tested
# through CInstance::CollidesInstance, partner by partner (half the partners
# overlap) and every pair in turn; in tests per second.
kelvo_bench(instance_collision_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_collision_bench.cpp LIBS runner_all game_writer)
