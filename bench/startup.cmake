# Start-up: wall time of `runner GAME` on the demo game, ended by a step limit
# of one step, beside a plain SDL and OpenGL program (startup_floor) that opens
# video and audio, makes a GL context, clears, swaps and quits, run in turn in
# the same environment: offscreen, and on an X server of the benchmark's own
# where Xvfb is installed. Beside them, the runner with 61 steps.
if(TARGET runner)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  add_executable(startup_floor ${CMAKE_CURRENT_LIST_DIR}/startup_floor.cpp)
  kelvo_program(startup_floor)
  target_link_libraries(startup_floor PRIVATE PkgConfig::SDL2 OpenGL::GL)
  find_package(X11 REQUIRED)
  kelvo_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
              LIBS game_writer kelvo_platform X11::X11 ZLIB::ZLIB)
  add_dependencies(startup_bench runner startup_floor)
  kelvo_test_paths()
  target_link_libraries(startup_bench PRIVATE kelvo_test_paths)
endif()
