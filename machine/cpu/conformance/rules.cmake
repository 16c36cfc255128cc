# ROM images for bare_pc in build/roms: its own small ROMs (roms/*.asm here)
# and the CPU test programs (tests/*.asm that include cputest.inc, which
# also become DOS programs), assembled with -DROM.
set(TESSERA_ROM_DIR ${CMAKE_BINARY_DIR}/roms)
file(MAKE_DIRECTORY ${TESSERA_ROM_DIR})
file(GLOB bare_pc_roms CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/roms/*.asm)
file(GLOB cpu_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machine/cpu/tests/*.asm)
set(cpu_test_roms)
foreach(asm ${cpu_test_sources})
  file(STRINGS ${asm} uses REGEX "%include \"cputest.inc\"")
  if(uses)
    list(APPEND cpu_test_roms ${asm})
  endif()
endforeach()
set(cpu_test_includes ${CMAKE_SOURCE_DIR}/testing/cputest.inc ${CMAKE_SOURCE_DIR}/testing/pmode.inc)
set(roms)
foreach(asm ${bare_pc_roms} ${cpu_test_roms})
  get_filename_component(stem ${asm} NAME_WE)
  set(out ${TESSERA_ROM_DIR}/${stem}.rom)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${NASM} -f bin -DROM -I ${CMAKE_SOURCE_DIR}/testing/ -o ${out} ${asm}
                     DEPENDS ${asm} ${cpu_test_includes})
  list(APPEND roms ${out})
endforeach()
add_custom_target(roms ALL DEPENDS ${roms})
# Their DOS programs (made by the top-level rules, later) follow the includes too.
function(cpu_tests_follow_includes)
  foreach(asm ${cpu_test_roms})
    get_filename_component(stem ${asm} NAME_WE)
    string(TOUPPER ${stem} upper)
    add_custom_command(OUTPUT ${TESSERA_DOSPROG_DIR}/${upper}.COM APPEND DEPENDS ${cpu_test_includes})
  endforeach()
endfunction()
cmake_language(DEFER CALL cpu_tests_follow_includes)

# bare_pc through its binary: ports, ends, models and bad input.
set(rom_src ${CMAKE_CURRENT_LIST_DIR}/roms)
function(bare_pc_test name)
  add_test(NAME bare_pc_${name} COMMAND ${CMAKE_COMMAND} -DBARE_PC=$<TARGET_FILE:bare_pc> -DNAME=${name}
           ${ARGN} -P ${rom_src}/../run_rom.cmake)
endfunction()
foreach(t "post_text;;0" "halt_sti;;3" "spin;--budget 1000;1")
  list(GET t 0 name)
  list(GET t 1 args)
  list(GET t 2 status)
  bare_pc_test(${name} -DROM=${TESSERA_ROM_DIR}/${name}.rom "-DARGS=${args}"
               -DOUT=${rom_src}/${name}.out -DSTATUS=${status})
endforeach()
foreach(model 8086 286)
  bare_pc_test(model_${model} -DROM=${TESSERA_ROM_DIR}/model.rom "-DARGS=--cpu ${model}"
               -DSTDOUT_HAS=${model}\n -DSTATUS=0)
endforeach()
# What reset leaves in EAX, EDX (the signature), CR0, ESP and EFLAGS.
foreach(t "386;00000308;00000010" "486;00000410;60000010" "pentium;0000052C;60000010")
  list(GET t 0 model)
  list(GET t 1 edx)
  list(GET t 2 cr0)
  bare_pc_test(reset_${model} -DROM=${TESSERA_ROM_DIR}/reset.rom "-DARGS=--cpu ${model}"
               "-DSTDOUT_HAS=EAX 00000000 EDX ${edx} CR0 ${cr0} ESP 00000000 EFLAGS 00000002" -DSTATUS=0)
endforeach()
# Reset's CS at the ROM's alias at the top of the address bus.
foreach(model 286 386 486 pentium)
  bare_pc_test(alias_${model} -DROM=${TESSERA_ROM_DIR}/alias.rom "-DARGS=--cpu ${model}"
               "-DSTDOUT_HAS=PASS alias" -DSTATUS=0)
endforeach()
bare_pc_test(help -DROM=--help -DSTDOUT_HAS=POST -DSTATUS=0)
# A file too large for a ROM (the tool itself), no file, a bad model.
bare_pc_test(refuses_large_rom -DROM=$<TARGET_FILE:bare_pc> -DOUT=- -DSTATUS=2)
bare_pc_test(refuses_missing_rom -DROM=${TESSERA_ROM_DIR}/none.rom -DOUT=- -DSTATUS=2)
bare_pc_test(refuses_unknown_model -DROM=${TESSERA_ROM_DIR}/spin.rom "-DARGS=--cpu z80" -DOUT=- -DSTATUS=2)

# The CPU test programs that pass, on each model they are for: as a ROM in
# bare_pc and as a DOS program under tessera.
foreach(t rmfaults:286 rmfaults:386 real32:386 fpuenv:386 fpuenv:486 faults32:386 pmload:386 rings:386 tasks:386 pmfaults:386 paging:386
          pm32:386 pm32:486 pm32:pentium gates32:386 gates32:486 gates32:pentium flat32:386 flat32:486 v86:386 v86:486 v86:pentium v86mon:386 v86mon:486 v86mon:pentium pmexc:386 pmexc:486
          pmexc:pentium acheck:386 acheck:486 acheck:pentium
          i486:486 i486:pentium pentium:pentium newops:386 newops:486 newops:pentium)
  string(REPLACE ":" ";" t ${t})
  list(GET t 0 name)
  list(GET t 1 model)
  add_test(NAME cpu_rom_${name}_${model} COMMAND bare_pc ${TESSERA_ROM_DIR}/${name}.rom --cpu ${model})
  string(TOUPPER ${name} dos_name)
  add_test(NAME cpu_dos_${name}_${model}
           COMMAND tessera --cpu ${model} --drive C=${TESSERA_DOSPROG_DIR} /C ${dos_name})
  set_tests_properties(cpu_rom_${name}_${model} cpu_dos_${name}_${model} PROPERTIES TIMEOUT 60
                       PASS_REGULAR_EXPRESSION "PASS ${name}: [0-9]+ checks" FAIL_REGULAR_EXPRESSION "FAIL")
endforeach()
# pagefault's DOS name is longer than DOS allows: the ROM alone.
add_test(NAME cpu_rom_pagefault_386 COMMAND bare_pc ${TESSERA_ROM_DIR}/pagefault.rom --cpu 386)
set_tests_properties(cpu_rom_pagefault_386 PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION "PASS pagefault: [0-9]+ checks"
                     FAIL_REGULAR_EXPRESSION "FAIL")

# The differential fuzz against unicorn (QEMU's CPU as a library): an oracle
# for tests only, never linked into the product.
find_library(UNICORN_LIBRARY unicorn)
find_path(UNICORN_INCLUDE_DIR unicorn/unicorn.h)
if(UNICORN_LIBRARY AND UNICORN_INCLUDE_DIR)
  add_executable(unicorn_diff ${CMAKE_CURRENT_LIST_DIR}/unicorn_diff.cc ${CMAKE_CURRENT_LIST_DIR}/unicorn_streams.h)
  target_include_directories(unicorn_diff PRIVATE ${UNICORN_INCLUDE_DIR})
  target_link_libraries(unicorn_diff tessera_machine ${UNICORN_LIBRARY})
  # A fixed count, not a time: the same cases on every machine.
  add_test(NAME unicorn_diff_286 COMMAND unicorn_diff --cpu=286 --cases=12000 --seed=1)
  add_test(NAME unicorn_diff_386 COMMAND unicorn_diff --cpu=386 --cases=12000 --seed=1)
  add_test(NAME unicorn_diff_pentium COMMAND unicorn_diff --cpu=pentium --cases=12000 --seed=1)
  add_test(NAME unicorn_diff_pm32_386 COMMAND unicorn_diff --cpu=386 --mode=pm32 --cases=6000 --seed=1)
  add_test(NAME unicorn_diff_paging_pentium COMMAND unicorn_diff --cpu=pentium --mode=paging --cases=8000 --seed=1)
  add_executable(unicorn_rom ${CMAKE_CURRENT_LIST_DIR}/unicorn_rom.cc)
  target_include_directories(unicorn_rom PRIVATE ${UNICORN_INCLUDE_DIR})
  target_link_libraries(unicorn_rom ${UNICORN_LIBRARY})
  # The CPU test programs that raise no exception and use no paging (unicorn
  # 2.0 walks the page tables but accesses the untranslated address), held
  # against unicorn, so that their expectations are known good before our
  # CPU has what they test.
  foreach(name real32 pmload rings tasks pm32)
    add_test(NAME cpu_oracle_${name} COMMAND unicorn_rom ${TESSERA_ROM_DIR}/${name}.rom)
    set_tests_properties(cpu_oracle_${name} PROPERTIES TIMEOUT 60
                         PASS_REGULAR_EXPRESSION "PASS ${name}: [0-9]+ checks" FAIL_REGULAR_EXPRESSION "FAIL")
  endforeach()
else()
  message(STATUS "libunicorn-dev missing: no differential fuzz (scripts/build-packages lists it)")
endif()

# Random ROMs on every model through the binary; longer by hand (--seconds=N).
add_test(NAME fuzz_roms COMMAND rom_fuzz --bare-pc=$<TARGET_FILE:bare_pc> --seconds=5)
add_test(NAME fuzz_com_programs COMMAND com_fuzz --seconds=15)
