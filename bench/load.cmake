# Loading a game: MB/s of inflated game data through LoadGameExecutable, beside
# plain zlib inflation of the same blocks in the same run.
kelvo_bench(load_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_bench.cpp LIBS runner_all game_writer)
