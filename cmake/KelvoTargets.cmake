# Helpers that keep every folder's CMakeLists short and alike.

# kelvo_library(NAME DIR): a static library of every .cpp directly inside DIR.
function(kelvo_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    # A folder whose units are not written yet still gives a library to link.
    set(sources ${CMAKE_BINARY_DIR}/empty_unit.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "")
  endif()
  add_library(${name} STATIC ${sources})
endfunction()

# What every test and benchmark run under CTest sees: no display, no sound card.
set(kelvo_headless_env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;KELVO_HEADLESS=1")

# kelvo_test(NAME DIR LIBS...): one GoogleTest program of every .cpp in DIR,
# registered test by test with CTest and run headless.
function(kelvo_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KELVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Parameterised cases are named by index: their values may hold addresses.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "${kelvo_headless_env}"
               TIMEOUT 600)
endfunction()

# kelvo_bench(NAME SOURCES... LIBS ...): a Google Benchmark program. With the
# tests it is also run once, briefly, as the CTest entry bench_smoke.NAME
# (label bench_smoke), so a benchmark that crashes or reports an error fails.
function(kelvo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(KELVO_TESTS)
    # This benchmark library takes the minimum time as plain seconds.
    add_test(NAME bench_smoke.${name}
             COMMAND ${name} --benchmark_min_time=0.01 --benchmark_repetitions=1)
    set_tests_properties(bench_smoke.${name} PROPERTIES
      LABELS bench_smoke
      ENVIRONMENT "${kelvo_headless_env}"
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      TIMEOUT 300)
  endif()
endfunction()
