# Fails when an include inside a tree runs upward: each room (a folder under
# the tree, or a file directly in it) stands on a floor, and a source may
# include only from its own room or from rooms on lower floors.
#   cmake -DROOT=<source dir> -DTREE=<folder> -DFLOORS=<rooms, top floor first>
#         [-DBUILDER=<files>] -P floor_includes.cmake
# Rooms on one floor are joined by '+' (a+b). Tests, benchmarks and fuzz
# targets (*_test, *_bench, *_fuzz, tests/) may build whole machines and are
# not counted. The builder, the files that put the parts together (and
# whose header the parts include), may include any room; includes of it are
# checked like any other.

cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT TREE OR NOT FLOORS)
  message(FATAL_ERROR "usage: cmake -DROOT=dir -DTREE=folder -DFLOORS=a,b+c,d -P floor_includes.cmake")
endif()
get_filename_component(ROOT ${ROOT} ABSOLUTE)
set(shown_floors "${FLOORS}")
string(REPLACE "," ";" FLOORS "${FLOORS}")
string(REPLACE "," ";" BUILDER "${BUILDER}")

set(floor 0)
list(LENGTH FLOORS n_floors)
foreach(rooms ${FLOORS})
  string(REPLACE "+" ";" rooms "${rooms}")
  foreach(room ${rooms})
    math(EXPR floor_of_${room} "${n_floors} - ${floor}")
  endforeach()
  math(EXPR floor "${floor} + 1")
endforeach()

# The room of a path below TREE: its first folder, or the file's stem.
function(room_of path out)
  if(path MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    get_filename_component(stem ${path} NAME_WE)
    set(${out} ${stem} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT}/${TREE} ${ROOT}/${TREE}/*.cpp ${ROOT}/${TREE}/*.cc
     ${ROOT}/${TREE}/*.h)
list(SORT sources)
set(violations)
set(unknown)
set(checked 0)
foreach(f ${sources})
  if(f MATCHES "_(test|bench|fuzz)\\.[a-z]+$" OR f MATCHES "(^|/)tests/" OR f IN_LIST BUILDER)
    continue()
  endif()
  room_of(${f} from)
  if(NOT DEFINED floor_of_${from})
    list(APPEND unknown ${f})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  get_filename_component(dir ${f} DIRECTORY)
  file(STRINGS ${ROOT}/${TREE}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" name "${line}")
    # From the root (the build's include path), or beside the file.
    cmake_path(SET beside NORMALIZE "${TREE}/${dir}/${name}")
    if(name MATCHES "^${TREE}/")
      string(REGEX REPLACE "^${TREE}/" "" target "${name}")
    elseif(EXISTS ${ROOT}/${beside} AND beside MATCHES "^${TREE}/")
      string(REGEX REPLACE "^${TREE}/" "" target "${beside}")
    else()
      continue()
    endif()
    room_of(${target} to)
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT DEFINED floor_of_${to})
      list(APPEND violations "${f} -> ${target} (room ${to} has no floor)")
    elseif(NOT floor_of_${to} LESS floor_of_${from})
      list(APPEND violations "${f} -> ${target}")
    endif()
  endforeach()
endforeach()

if(unknown)
  string(REPLACE ";" "\n  " listed "${unknown}")
  message(FATAL_ERROR "sources in rooms without a floor (add them to FLOORS):\n  ${listed}\n")
endif()
if(violations)
  list(LENGTH violations n)
  string(REPLACE ";" "\n  " listed "${violations}")
  message(FATAL_ERROR "${n} include(s) in ${TREE}/ run upward:\n  ${listed}\n"
          "Floors from the top: ${shown_floors}\n")
endif()
message(STATUS "${checked} sources in ${TREE}/ checked: every include runs down")
