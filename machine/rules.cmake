# The CPU's conformance runs over the single-step vectors, when they are there.
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1/metadata.json)
  add_test(NAME sst_8086 COMMAND sst_conformance --model 8086 ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1)
endif()
