# mirvo_resources(target SCRIPT file.rc [INCLUDE_DIRS dir ...])
#
# Compiles a resource script with the resource compiler (mirvo_rc) into a
# resource file, and makes target carry it: the file's bytes are compiled
# into the target, which finds them with LoadString, LoadMenu, FindResource
# and the other resource calls on its own instance handle. The resource file
# itself is written beside the generated source as <target>.res.
include_guard(GLOBAL)

function(mirvo_resources target)
  cmake_parse_arguments(R "" "SCRIPT" "INCLUDE_DIRS" ${ARGN})
  if(NOT R_SCRIPT)
    message(FATAL_ERROR "mirvo_resources(${target}): SCRIPT is required")
  endif()
  get_filename_component(script ${R_SCRIPT} ABSOLUTE)
  get_filename_component(script_dir ${script} DIRECTORY)
  set(out_res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_res.cpp)
  set(incs)
  foreach(dir IN LISTS R_INCLUDE_DIRS)
    get_filename_component(d ${dir} ABSOLUTE)
    list(APPEND incs -I ${d})
  endforeach()
  add_custom_command(
    OUTPUT ${out_res} ${out_cpp}
    COMMAND mirvo_rc ${incs} -o ${out_res} --embed ${out_cpp} --depfile ${out_res}.d ${script}
    DEPENDS mirvo_rc ${script}
    DEPFILE ${out_res}.d
    WORKING_DIRECTORY ${script_dir}
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp})
  target_link_libraries(${target} PRIVATE win_headers)
endfunction()
