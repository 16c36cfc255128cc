# The message catalogue: a host tool lays the texts out and writes COMMAND.COM
# and STRINGS.DAT into the Z: drive directory; the build fails when the texts
# do not fill the catalogue exactly.
add_executable(build_catalogue
  ${CMAKE_SOURCE_DIR}/messages/build_catalogue.cc
  ${CMAKE_SOURCE_DIR}/messages/catalogue_layout.cpp
  ${CMAKE_SOURCE_DIR}/messages/catalogue_texts.cpp)
set(ZDRIVE_FILES ${TESSERA_ZDRIVE_DIR}/COMMAND.COM ${TESSERA_ZDRIVE_DIR}/STRINGS.DAT)
add_custom_command(OUTPUT ${ZDRIVE_FILES}
  COMMAND build_catalogue ${TESSERA_ZDRIVE_DIR}
  DEPENDS build_catalogue
  COMMENT "Laying out the message catalogue")
add_custom_target(zdrive ALL DEPENDS ${ZDRIVE_FILES})

# The launcher and the tests need the Z: drive; they are defined later.
function(tessera_zdrive_dependencies)
  foreach(t tessera shell_tests)
    if(TARGET ${t})
      add_dependencies(${t} zdrive)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL tessera_zdrive_dependencies)
