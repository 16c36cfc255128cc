# CLIENT32.EXE: the 32-bit COFF client (tests/client32.s, assembled and linked
# with the DJGPP cross binutils, no stub of theirs) behind COFFSTUB.EXE.
find_program(DJGPP_AS i386-pc-msdosdjgpp-as REQUIRED)
find_program(DJGPP_LD i386-pc-msdosdjgpp-ld REQUIRED)
set(TESSERA_CLIENT32 ${TESSERA_DOSPROG_DIR}/CLIENT32.EXE)
set(client32_dir ${CMAKE_BINARY_DIR}/client32)
file(MAKE_DIRECTORY ${client32_dir})
add_custom_command(OUTPUT ${TESSERA_CLIENT32}
  COMMAND ${DJGPP_AS} -o ${client32_dir}/client32.o ${CMAKE_CURRENT_LIST_DIR}/tests/client32.s
  COMMAND ${DJGPP_LD} --oformat coff-go32 -e start -o ${client32_dir}/client32.cof ${client32_dir}/client32.o
  COMMAND ${CMAKE_COMMAND} -E cat ${TESSERA_DOSPROG_DIR}/COFFSTUB.EXE ${client32_dir}/client32.cof > ${TESSERA_CLIENT32}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/client32.s ${TESSERA_DOSPROG_DIR}/COFFSTUB.EXE)
add_custom_target(client32 ALL DEPENDS ${TESSERA_CLIENT32})
