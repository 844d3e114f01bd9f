# qz_resources(TARGET <library> SCRIPT <path.rc>)
# Compiles a resource script into the target at build time; the resources belong to the target's
# module. Included headers and the icon and bitmap files the script names are tracked.
function(qz_resources)
  cmake_parse_arguments(A "" "TARGET;SCRIPT" "" ${ARGN})
  if(NOT A_TARGET OR NOT A_SCRIPT)
    message(FATAL_ERROR "qz_resources needs TARGET and SCRIPT")
  endif()
  get_filename_component(script ${A_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_${stem}_rc.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND qzrc ${script} ${out} --depfile ${out}.d
    DEPENDS qzrc ${script}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${A_SCRIPT}"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${out})
  target_link_libraries(${A_TARGET} PRIVATE QzRes)
endfunction()
