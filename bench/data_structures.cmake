# List, map and priority-queue built-ins through the function table and from
# script, each against a call of an empty built-in; from script net of the loop.
kelvo_bench(data_structures_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_structures_bench.cpp LIBS runner_all)
