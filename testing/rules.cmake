# A preload library that hides directory entry types, for the tests of file
# systems without them; built without sanitizers, since it loads first.
add_library(no_entry_types MODULE ${CMAKE_SOURCE_DIR}/testing/no_entry_types.cc)
set_target_properties(no_entry_types PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(no_entry_types PRIVATE -fno-sanitize=all)
target_link_options(no_entry_types PRIVATE -fno-sanitize=all)
target_link_libraries(no_entry_types PRIVATE dl)

# Product code stays clear of the test harness.
add_test(NAME testing_stays_out_of_product
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P
                 ${CMAKE_SOURCE_DIR}/testing/check_includes.cmake)
