# Loopback TCP throughput through kelvo_core's network exports against a plain
# socket loop doing the same framing.
if(TARGET kelvo_core)
  kelvo_bench(kelvo_net_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/kelvo_net_bench.cpp
              LIBS ${CMAKE_DL_LIBS})
  add_dependencies(kelvo_net_bench kelvo_core)
  # For the tests' loopback peers.
  target_include_directories(kelvo_net_bench PRIVATE ${CMAKE_SOURCE_DIR})
  kelvo_test_paths()
  target_link_libraries(kelvo_net_bench PRIVATE kelvo_test_paths)
endif()
