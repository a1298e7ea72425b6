# Interpreter speed: loop-, call-, recursion-, array- and string-heavy
# programs beside the same programs in Lua 5.4 (the lua5.4 binary, timing
# only the work), with ratios.
kelvo_bench(interpreter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/interpreter_bench.cpp LIBS runner_all)
