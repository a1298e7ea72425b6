# 10,000 characters of text per frame at 640 x 480 on the GL device, offscreen.
kelvo_bench(text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp LIBS runner_all)
