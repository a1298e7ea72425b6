# The kelvo_core physics step with gravity and range collision, and updates by id.
if(TARGET kelvo_core_impl)
  kelvo_bench(kelvo_physics_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kelvo_physics_bench.cpp
              LIBS kelvo_core_impl)
endif()
