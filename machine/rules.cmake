# The CPU's conformance runs over the single-step vectors, when they are there.
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1/metadata.json)
  add_test(NAME sst_8086 COMMAND sst_conformance --model 8086 ${CMAKE_SOURCE_DIR}/../shared/sst/8086/v1)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode/metadata.json)
  add_test(NAME sst_80286 COMMAND sst_conformance --model 286
           ${CMAKE_SOURCE_DIR}/../shared/sst/80286/v1_real_mode)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cpu/conformance/rules.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cpu/x87/rules.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dpmi/rules.cmake)

# Inside the machine every include runs down: the front ends and the memory
# drivers (xms, ems) and the DPMI host stand on the
# kernel, the kernel on the PC (bios), the PC on the CPU, all on the
# machine's own header, the code page and memory. machine.{h,cpp} build
# the parts and may include them all.
set(TESSERA_MACHINE_FLOORS frontends+xms+ems+dpmi,kernel,bios,cpu,machine,text+memory)
add_test(NAME machine_includes_run_down COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}
         -DTREE=machine -DFLOORS=${TESSERA_MACHINE_FLOORS} -DBUILDER=machine.h,machine.cpp
         -P ${CMAKE_SOURCE_DIR}/tools/floor_includes.cmake)
# The check itself, on a small tree: an include up a floor, a relative one,
# one from a file room and one within a floor are caught; includes down or
# within a room, from the builder, a test or a benchmark are not.
add_test(NAME machine_includes_catches COMMAND ${CMAKE_COMMAND}
         -DROOT=${CMAKE_SOURCE_DIR}/tools/floor_includes_fixture -DTREE=machine
         -DFLOORS=top,low,base+side -DBUILDER=base.cc -P ${CMAKE_SOURCE_DIR}/tools/floor_includes.cmake)
set_tests_properties(machine_includes_catches PROPERTIES PASS_REGULAR_EXPRESSION
  "4 include\\(s\\) in machine/ run upward[^:]*:\n\n *base.h -> low/dev.h\n *low/dev.h -> top/ui.h\n *low/relative.cc -> top/ui.h\n *side/helper.h -> base.h\n\n")
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/sst386/00.MOO)
  add_test(NAME moo_386 COMMAND moo_conformance --model 386 ${CMAKE_SOURCE_DIR}/../shared/sst386/00.MOO)
  set_tests_properties(moo_386 PROPERTIES PASS_REGULAR_EXPRESSION "500 passed, 0 failed")
endif()
# The launcher's --cpu: each model as a program of the time tells it by FLAGS.
foreach(model 8086 286 386)
  add_test(NAME cpu_named_by_flags_${model}
           COMMAND tessera --cpu ${model} --drive C=${TESSERA_DOSPROG_DIR} /C WHICHCPU)
  set_tests_properties(cpu_named_by_flags_${model} PROPERTIES PASS_REGULAR_EXPRESSION "^${model}\r?\n")
endforeach()
