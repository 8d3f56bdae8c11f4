# Writes OUT, a header naming the version and the commit the program is built
# from (git describe of SOURCE_DIR; "unknown" outside a git checkout). Run at
# every build; the file is rewritten only when its text changes, so that only
# what includes it is compiled again, and only after a new commit.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _result ERROR_QUIET)
if(NOT _result EQUAL 0 OR _commit STREQUAL "")
  set(_commit "unknown")
endif()
string(CONCAT _text "// Written by cmake/BuildInfo.cmake at build time.\n#pragma once\n"
       "#define QX_VERSION \"${VERSION}\"\n#define QX_COMMIT \"${_commit}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
endif()
if(NOT "${_old}" STREQUAL "${_text}")
  file(WRITE "${OUT}" "${_text}")
endif()
