# Built-in variable reads and writes through the variable table beside a user
# variable, with heap allocations per access, and a loop reading x in code.
kelvo_bench(builtin_variable_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/builtin_variable_bench.cpp LIBS runner_all)
