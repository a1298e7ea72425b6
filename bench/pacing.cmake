# Pacing through the GL device: the spacing of step starts at room speed 60
# beside a plain clock_nanosleep loop in the same run, with the ratio of their
# 99th-percentile overshoots, and the CPU an idle game uses beside a plain
# SDL + GL loop; on real windows of an Xvfb of its own when it can start one.
find_package(X11 REQUIRED)
kelvo_test_paths()
kelvo_bench(pacing_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pacing_bench.cpp
            LIBS runner_all game_writer kelvo_test_paths X11::X11 ZLIB::ZLIB)
