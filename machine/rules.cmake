# The CPU's conformance runs over the single-step vectors, when they are there.
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1/metadata.json)
  add_test(NAME sst_8086 COMMAND sst_conformance --model 8086 ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode/metadata.json)
  add_test(NAME sst_80286 COMMAND sst_conformance --model 286
           ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode)
endif()

# A preload library that hides directory entry types, for the tests of file
# systems without them; built without sanitizers, since it loads first.
add_library(no_entry_types MODULE ${CMAKE_SOURCE_DIR}/machine/kernel/testing/no_entry_types.cc)
set_target_properties(no_entry_types PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(no_entry_types PRIVATE -fno-sanitize=all)
target_link_options(no_entry_types PRIVATE -fno-sanitize=all)
target_link_libraries(no_entry_types PRIVATE dl)
