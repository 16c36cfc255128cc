# Runs bare_pc on a ROM and compares its standard output (byte for byte, with
# a file) and its exit status:
#   cmake -DBARE_PC=bin -DROM=file ["-DARGS=a b"] -DOUT=file|- -DSTATUS=n -DNAME=test -P run_rom.cmake
# OUT "-" compares no output; -DSTDOUT_HAS=text asks only that it holds the text.
separate_arguments(args UNIX_COMMAND "${ARGS}")
set(got ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.stdout)  # one file a test: they run side by side
execute_process(COMMAND ${BARE_PC} ${ROM} ${args} OUTPUT_FILE ${got} ERROR_VARIABLE err
                RESULT_VARIABLE status)
file(READ ${got} out)
set(problems "")
if(NOT status STREQUAL STATUS)
  string(APPEND problems "exit status ${status}, want ${STATUS}\n")
endif()
if(DEFINED STDOUT_HAS)
  string(FIND "${out}" "${STDOUT_HAS}" at)
  if(at EQUAL -1)
    string(APPEND problems "output lacks '${STDOUT_HAS}'\n")
  endif()
elseif(NOT OUT STREQUAL "-")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${got} ${OUT} RESULT_VARIABLE differ)
  if(differ)
    string(APPEND problems "output differs from ${OUT} (got ${got})\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "bare_pc ${ROM} ${ARGS}:\n${problems}stdout:\n${out}\nstderr:\n${err}")
endif()
