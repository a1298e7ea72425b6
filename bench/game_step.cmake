# The game step: 1,000 instances with step events and precise masks, half of
# them colliding, in microseconds per step.
kelvo_bench(game_step_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_step_bench.cpp LIBS runner_all game_writer)
