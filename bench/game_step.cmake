# The game step and the main loop: one step of 1,000 instances with step
# events that collide, in microseconds per step; the spacing of steps at room
# speed 60 and the CPU an idle game uses, measured through the real main loop.
kelvo_bench(game_step_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_step_bench.cpp LIBS runner_all game_writer)
