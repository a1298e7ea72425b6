# Pacing through the GL device on a hidden window: the spacing of step starts
# at room speed 60 beside a plain clock_nanosleep loop in the same run, with
# the ratio of their 99th-percentile overshoots, and the CPU an idle game uses.
kelvo_bench(pacing_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pacing_bench.cpp LIBS runner_all game_writer)
