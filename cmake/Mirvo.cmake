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

# mirvo_fuzzer(target SOURCES ... [LIBS ...] [RUNS n] [CORPUS dir])
# A fuzz target with the libFuzzer entry point LLVMFuzzerTestOneInput.
# With clang it is linked with libFuzzer; otherwise with the project's own
# driver, which runs the corpus and a fixed number of mutated inputs.
# CTest runs each target briefly.
function(mirvo_fuzzer target)
  cmake_parse_arguments(P "" "RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT MIRVO_TESTS)
    return()
  endif()
  if(NOT P_RUNS)
    set(P_RUNS 20000)
  endif()
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(args -runs=${P_RUNS} -seed=1)
  else()
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz/fuzz_driver.cpp)
    set(args --runs=${P_RUNS} --seed=1)
  endif()
  if(P_CORPUS)
    list(APPEND args ${P_CORPUS})
  endif()
  add_test(NAME ${target} COMMAND ${target} ${args})
  set_tests_properties(${target} PROPERTIES LABELS fuzz)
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
