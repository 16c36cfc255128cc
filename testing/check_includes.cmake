# Fails when product code includes the test harness (testing/): any source
# but the harness itself, tests, benchmarks and fuzz targets.
#   cmake -DSOURCE_DIR=... -P check_includes.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.cc
     ${SOURCE_DIR}/*.h)
set(found)
foreach(f ${sources})
  if(f MATCHES "^(testing|build[^/]*)/" OR f MATCHES "_(test|bench|fuzz|fuzz_main)\\.cpp$")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]testing/")
  foreach(line ${lines})
    string(APPEND found "  ${f}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Product code includes the test harness:\n${found}")
endif()
