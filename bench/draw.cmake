# 10,000 textured quads per frame at 640 x 480 on the GL device, offscreen.
kelvo_bench(draw_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp LIBS runner_all)
