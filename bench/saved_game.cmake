# Saving, then loading, a game whose played room holds 1,000 instances with 20
# variables each, through files in a private temporary folder.
kelvo_bench(saved_game_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/saved_game_bench.cpp LIBS runner_all game_writer)
