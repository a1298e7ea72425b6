# kelvo_core scenes of 10,000 primitives per frame at 640 x 480, offscreen, in display lists and
# without.
if(TARGET kelvo_core_impl)
  kelvo_bench(kelvo_scene_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kelvo_scene_bench.cpp
              LIBS kelvo_core_impl kelvo_platform)
endif()
