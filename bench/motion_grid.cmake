# A grid path on a 200 x 200 grid with 30% of its cells forbidden, with and
# without diagonal steps.
kelvo_bench(motion_grid_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/motion_grid_bench.cpp LIBS runner_all)
