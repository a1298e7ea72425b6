# A 640 x 480 room of 5,000 tiles and 1,000 instances drawn on the GL device:
# frames per second and draw calls per frame, beside the same quads drawn
# straight through the texture routines, and with depths changing every step.
kelvo_bench(room_draw_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/room_draw_bench.cpp LIBS runner_all game_writer)
