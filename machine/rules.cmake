# The CPU's conformance runs over the single-step vectors, when they are there.
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1/metadata.json)
  add_test(NAME sst_8086 COMMAND sst_conformance --model 8086 ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode/metadata.json)
  add_test(NAME sst_80286 COMMAND sst_conformance --model 286
           ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cpu/conformance/rules.cmake)
