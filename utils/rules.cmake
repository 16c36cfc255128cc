# The DOS utilities: every utils/NAME.asm is assembled into Z:\NAME.COM as
# part of the zdrive target, each rebuilt when it or a shared include changes.
file(GLOB UTIL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/utils/*.asm)
file(GLOB UTIL_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/utils/*.inc)
set(UTIL_PROGRAMS)
foreach(asm ${UTIL_SOURCES})
  get_filename_component(stem ${asm} NAME_WE)
  string(TOUPPER ${stem} upper)
  set(out ${TESSERA_ZDRIVE_DIR}/${upper}.COM)
  add_custom_command(OUTPUT ${out}
    COMMAND ${NASM} -f bin -w+all -i ${CMAKE_SOURCE_DIR}/utils/ -o ${out} ${asm}
    DEPENDS ${asm} ${UTIL_INCLUDES})
  list(APPEND UTIL_PROGRAMS ${out})
endforeach()
add_custom_target(utils ALL DEPENDS ${UTIL_PROGRAMS})
add_dependencies(zdrive utils)
