# add_nes_program(<target> OUTPUT <file.nes> CONFIG <ld65 config> SOURCES <a.s> ...
#                 [INCLUDES <dir> ...] [DEPENDS <included file> ...])
# Assembles 6502 sources of ours with ca65 and links them with ld65 into a
# cartridge image. The linker config lays out the header, program and pattern
# segments, so the output is a complete image file.
find_program(CA65 ca65)
find_program(LD65 ld65)

function(add_nes_program target)
  cmake_parse_arguments(NES "" "OUTPUT;CONFIG" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
  if(NOT CA65 OR NOT LD65)
    message(FATAL_ERROR "ca65/ld65 not found: run scripts/setup.sh (Debian package cc65)")
  endif()
  set(objects)
  set(incflags)
  foreach(inc ${NES_INCLUDES})
    list(APPEND incflags -I ${inc})
  endforeach()
  foreach(src ${NES_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(srcdir ${abs} DIRECTORY)
    get_filename_component(name ${src} NAME_WE)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CA65} -I ${srcdir} ${incflags} --bin-include-dir ${srcdir} -o ${obj} ${abs}
      DEPENDS ${abs} ${NES_DEPENDS}
      COMMENT "ca65 ${src}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  get_filename_component(cfg ${NES_CONFIG} ABSOLUTE)
  add_custom_command(OUTPUT ${NES_OUTPUT}
    COMMAND ${LD65} -C ${cfg} -o ${NES_OUTPUT} ${objects}
    DEPENDS ${objects} ${cfg}
    COMMENT "ld65 ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${NES_OUTPUT})
endfunction()
