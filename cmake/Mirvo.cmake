# Helpers shared by every component.

# mirvo_program(target SOURCES ... [LIBS ...] [OUTPUT_NAME name])
# An executable placed in the program directory.
function(mirvo_program target)
  cmake_parse_arguments(P "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MIRVO_DIST})
  if(P_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
endfunction()

# mirvo_plugin(target FILE_NAME name SOURCES ... [LIBS ...])
# A shared object loaded by name at run time, placed in the program directory
# under its exact file name (for example MMFILTER.WLD).
function(mirvo_plugin target)
  cmake_parse_arguments(P "" "FILE_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  get_filename_component(base ${P_FILE_NAME} NAME_WE)
  get_filename_component(ext ${P_FILE_NAME} LAST_EXT)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${MIRVO_DIST}
    PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
endfunction()

# mirvo_test(target SOURCES ... [LIBS ...] [WORKING_DIRECTORY dir])
# A GoogleTest program whose cases CTest runs one by one. Every test program
# runs with TZ=UTC and LC_ALL=C (set by tools/testenv before main).
function(mirvo_test target)
  if(NOT MIRVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "WORKING_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES} ${CMAKE_SOURCE_DIR}/tools/testenv/test_env.cpp)
  target_link_libraries(${target} PRIVATE ${P_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  if(NOT P_WORKING_DIRECTORY)
    set(P_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  target_compile_definitions(${target} PRIVATE
    MIRVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MIRVO_DIST_DIR="${MIRVO_DIST}"
    MIRVO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${P_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# The fuzz build: every object of the project instrumented for coverage
# (libFuzzer's counters and comparison hooks) with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzz targets steer by what the
# code under test does. clang only; scripts/fuzz.sh configures and runs it.
option(MIRVO_FUZZ "Instrument all code for coverage-guided fuzzing (clang)" OFF)
if(MIRVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MIRVO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where each fuzz target finds its seeds and the build notes what to run.
set(MIRVO_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
set(MIRVO_FUZZ_TARGETS ${CMAKE_BINARY_DIR}/fuzz-targets)

# mirvo_fuzzer(target SOURCES ... [LIBS ...] [RUNS n] [CORPUS dir-or-file]
#              [SEEDS item ...] [DEPENDS target ...])
# A fuzz target with the libFuzzer entry point LLVMFuzzerTestOneInput.
# With clang it is linked with libFuzzer; otherwise with the project's own
# driver, which runs the seeds and a fixed number of mutated inputs, and
# fails when no input got past the reader's first checks (the harness says
# so through fuzz_accepted(), tools/fuzz/fuzz_accept.h).
# Its seed folder (build/fuzz-seeds/<target>) is made by the build from the
# CORPUS and the SEEDS: files and folders of the program's own (folders give
# their files), each item after "-p HEX" written behind those prefix bytes
# (for targets whose first bytes choose the reader), "-p" alone ending the
# prefix. DEPENDS names the targets that make those files.
# CTest runs each target briefly on its seeds.
function(mirvo_fuzzer target)
  cmake_parse_arguments(P "" "RUNS;CORPUS" "SOURCES;LIBS;SEEDS;DEPENDS" ${ARGN})
  if(NOT MIRVO_TESTS)
    return()
  endif()
  if(NOT P_RUNS)
    set(P_RUNS 20000)
  endif()
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set(seeds ${MIRVO_FUZZ_SEEDS}/${target})
  add_custom_target(${target}_seeds
    COMMAND fuzzseed ${seeds} ${P_CORPUS} ${P_SEEDS}
    COMMENT "Seeds of ${target}" VERBATIM)
  if(P_DEPENDS)
    add_dependencies(${target}_seeds ${P_DEPENDS})
  endif()
  add_dependencies(${target} ${target}_seeds)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz/fuzz_accept.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # New inputs go to a folder of their own, never into the seeds.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${target}-found)
    file(MAKE_DIRECTORY ${found})
    set(args -runs=${P_RUNS} -seed=1 ${found} ${seeds})
  else()
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz/fuzz_driver.cpp)
    set(args --runs=${P_RUNS} --seed=1 ${seeds})
  endif()
  add_test(NAME ${target} COMMAND ${target} ${args})
  set_tests_properties(${target} PROPERTIES LABELS fuzz)
  file(GENERATE OUTPUT ${MIRVO_FUZZ_TARGETS}/${target}
    CONTENT "$<TARGET_FILE:${target}>\n${seeds}\n")
endfunction()

# mirvo_add_children(): add every subfolder that has a CMakeLists.txt, so that
# components sharing a top folder do not share a build file.
macro(mirvo_add_children)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# mirvo_shared_library(target SOURCES ... ) — a platform library that holds
# process state (open files, the drive map, windows): built as a shared
# object in the program directory, so that a program and every plug-in it
# loads share one copy of that state.
function(mirvo_shared_library target)
  cmake_parse_arguments(P "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${P_SOURCES})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${MIRVO_DIST}
    OUTPUT_NAME mirvo_${target})
endfunction()
