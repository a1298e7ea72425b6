# Helpers that keep every folder's CMakeLists short and alike.

# The static libraries' and the test programs' sources are compiled a few to a
# unit: the headers they share are read and their inline code generated once
# per unit instead of once per source, which cuts their compile time by about
# two thirds. A source whose helpers would clash with another's puts its
# anonymous namespace inside one named after the file, since the anonymous
# namespaces of one unit are one.
option(KELVO_UNITY "Compile the libraries' and test programs' sources a few to a unit" ON)
set(KELVO_UNITY_BATCH 6 CACHE STRING "How many sources go into one unit")
function(kelvo_unity target)
  if(KELVO_UNITY)
    # A source included into a unit counts as a header to the compiler, which
    # then warns of every type that uses the anonymous namespace, as fixtures
    # and the libraries' private tables do.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # The units are written once the folder's CMakeLists has set every source's
    # properties (SKIP_UNITY_BUILD_INCLUSION keeps a source on its own).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kelvo_unity_write [[${target}]])")
  endif()
endfunction()

# Writes the units of TARGET: each includes its sources by a path relative to
# the unit, so a clone at another path compiles the same text and the compiler
# cache serves it (CMake's own units name their sources by absolute path).
function(kelvo_unity_write target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(included)
  set(units)
  set(content)
  set(count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    # A source with options or definitions of its own is compiled on its own
    # (inside a unit they would be lost), as CMake's own units do.
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    set(own)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(skip OR own)
      continue()
    endif()
    file(RELATIVE_PATH relative ${unit_dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND included ${path})
    math(EXPR count "${count} + 1")
    if(count EQUAL KELVO_UNITY_BATCH)
      list(LENGTH units index)
      file(CONFIGURE OUTPUT ${unit_dir}/unit_${index}.cpp CONTENT "${content}")
      list(APPEND units ${unit_dir}/unit_${index}.cpp)
      set(content)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(LENGTH units index)
    file(CONFIGURE OUTPUT ${unit_dir}/unit_${index}.cpp CONTENT "${content}")
    list(APPEND units ${unit_dir}/unit_${index}.cpp)
  endif()
  if(included)
    set_source_files_properties(${included} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${units})
  endif()
endfunction()

# kelvo_program(TARGET): what every program of the build gets; in the sanitizer
# build, the sanitizers' defaults.
function(kelvo_program target)
  if(KELVO_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  endif()
endfunction()

# kelvo_library(NAME DIR): a static library of every .cpp directly inside DIR.
function(kelvo_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    # A folder whose units are not written yet still gives a library to link.
    set(sources ${CMAKE_BINARY_DIR}/empty_unit.cpp)
    file(CONFIGURE OUTPUT ${sources} CONTENT "")
  endif()
  add_library(${name} STATIC ${sources})
  kelvo_unity(${name})
endfunction()

# What every test and benchmark run under CTest sees: no display, no sound card.
set(kelvo_headless_env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;KELVO_HEADLESS=1")

# kelvo_test(NAME DIR [ONE_PROCESS [SHARDS N]] LIBS...): one GoogleTest program
# of every .cpp in DIR, run headless. It is registered test by test with CTest,
# each test in a process of its own; with ONE_PROCESS (for programs whose tests
# leave nothing behind for the next) it is one CTest entry per shard instead,
# NAME or NAME.0 .. NAME.N-1, each running its share of the tests in one process.
# The paths of the checkout and the build, for the tests that run the built
# programs or read the sources (tests/support/build_paths_support.h). They live
# in one generated source so that no other test source depends on the path.
function(kelvo_test_paths)
  if(TARGET kelvo_test_paths)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/kelvo_test_paths.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT [[
namespace kelvo_test {
const char* SourceDir() { return "@CMAKE_SOURCE_DIR@"; }
const char* BinaryDir() { return "@CMAKE_BINARY_DIR@"; }
}  // namespace kelvo_test
]] @ONLY)
  add_library(kelvo_test_paths STATIC ${source})
endfunction()

option(KELVO_ONE_PROCESS_TESTS "Run the test programs marked ONE_PROCESS one process per shard" ON)
option(KELVO_PCH "Precompile the test framework's header for the test programs" ON)
function(kelvo_test name dir)
  cmake_parse_arguments(T "ONE_PROCESS" "SHARDS" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  kelvo_test_paths()
  add_executable(${name} ${sources})
  kelvo_program(${name})
  target_link_libraries(${name} PRIVATE ${T_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  target_link_libraries(${name} PRIVATE kelvo_test_paths)
  if(KELVO_PCH)
    # The test framework's header is most of the work of compiling a test.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()
  kelvo_unity(${name})
  if(T_ONE_PROCESS AND KELVO_ONE_PROCESS_TESTS)
    if(NOT T_SHARDS)
      set(T_SHARDS 1)
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test ${name})
      if(T_SHARDS GREATER 1)
        set(test ${name}.${shard})
      endif()
      # Brief output: only the failed tests are printed in full.
      add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "${kelvo_headless_env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}"
        TIMEOUT 900)
    endforeach()
    return()
  endif()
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
  kelvo_program(${name})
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
