# A system of 10,000 particles: the time of one step, and the time of drawing
# it per frame at 640 x 480 on the GL device (offscreen), beside the same
# quads drawn straight through the texture routines.
kelvo_bench(particles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/particles_bench.cpp LIBS runner_all)
