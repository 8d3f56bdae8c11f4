# Fails, naming each file and line, when a source of the older engine's core
# (ROOT/Core) includes a header of the game (Game/): the core reaches the game
# only through the services declared in Core/x (xGameServices.h, xGlobals.h)
# and defined in Game/.
#   cmake -DROOT=<source root> -P CheckLayers.cmake
file(GLOB_RECURSE _files ${ROOT}/Core/*.h ${ROOT}/Core/*.cpp)
set(_found)
foreach(_file IN LISTS _files)
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([.]+/)*Game/")
  file(RELATIVE_PATH _rel ${ROOT} ${_file})
  foreach(_line IN LISTS _lines)
    list(APPEND _found "${_rel}: ${_line}")
  endforeach()
endforeach()
if(_found)
  list(JOIN _found "\n  " _text)
  message(FATAL_ERROR "the core includes the game:\n  ${_text}")
endif()
list(LENGTH _files _count)
message(STATUS "Core: ${_count} sources, none includes the game")
