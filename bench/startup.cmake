# Start-up: wall time of `runner GAME` on the demo game, headless, ended by a
# step limit of one step, beside the same with 61 steps.
if(TARGET runner)
  kelvo_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp LIBS game_writer)
  add_dependencies(startup_bench runner)
  kelvo_test_paths()
  target_link_libraries(startup_bench PRIVATE kelvo_test_paths)
endif()
