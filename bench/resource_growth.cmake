# Tables that scripts grow one entry at a time: points added to a closed path, objects added
# and deleted in turn, external functions defined from one library. Each at two sizes: the
# time per entry should not grow with the size.
kelvo_bench(resource_growth_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_growth_bench.cpp
            LIBS runner_all)
add_dependencies(resource_growth_bench external_bench_library)
kelvo_test_paths()
target_link_libraries(resource_growth_bench PRIVATE kelvo_test_paths)
