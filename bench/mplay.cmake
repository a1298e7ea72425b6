# Multiplayer messages between two processes on loopback, round trips and
# messages per second, against a plain TCP ping-pong of the same bytes.
kelvo_bench(mplay_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mplay_bench.cpp LIBS runner_all)
