# A 20,000-triangle 3D model with 4 lights and fog drawn each frame at 640 x 480
# on the GL device: frames per second and draw calls per frame.
kelvo_bench(d3d_model_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/d3d_model_bench.cpp LIBS runner_all)
