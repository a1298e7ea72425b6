# An external function with four real arguments called from script, against
# an empty built-in called with the same arguments; net of the loop.
add_library(external_bench_library SHARED ${CMAKE_CURRENT_LIST_DIR}/external_call_library.c)
set_target_properties(external_bench_library PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden)
kelvo_bench(external_call_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/external_call_bench.cpp LIBS runner_all)
add_dependencies(external_call_bench external_bench_library)
kelvo_test_paths()
target_link_libraries(external_call_bench PRIVATE kelvo_test_paths)
