# Shared build settings: warnings, sanitizers, ccache and the area libraries.

find_program(QX_CCACHE ccache)
if(QX_CCACHE)
  # Precompiled headers need ccache to accept their defines and time stamps.
  set(_ccache ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${QX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER   ${_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
endif()

# Unity builds: every library and test program compiles its sources in batches,
# so that the headers common to a batch are read once. A source that cannot share
# a batch sets the SKIP_UNITY_BUILD_INCLUSION property. Batches of 32: a batch
# also emits once the inline and template code of its headers, which under the
# sanitizers (and unoptimised, in the test programs) is most of what a small
# batch costs; the build still has enough batches to keep two cores busy.
option(QX_UNITY "Compile each target's sources in unity batches" ON)
set(CMAKE_UNITY_BUILD ${QX_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 32)

add_library(qx_options INTERFACE)
target_compile_options(qx_options INTERFACE -Wall -Wextra)
if(QX_WERROR)
  target_compile_options(qx_options INTERFACE -Werror)
endif()
target_include_directories(qx_options INTERFACE ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(qx_options INTERFACE Threads::Threads)

if(QX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(qx_options INTERFACE ${_san})
  target_link_options(qx_options INTERFACE ${_san})
endif()

# Fuzzing: every object carries the fuzzer's coverage hooks; the fuzz targets
# link the fuzzer's own main (Tests/fuzz).
if(QX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QX_FUZZ needs clang (libFuzzer)")
  endif()
  target_compile_options(qx_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Precompiled headers. The area libraries share one made from the standard
# headers most sources include (target qx_pch); targets that add their own heavy
# headers (the tests: GoogleTest and the JSON library) make one of their own.
set(QX_STD_PCH_HEADERS
    <algorithm> <atomic> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <mutex>
    <string> <string_view> <utility> <vector>)
add_library(qx_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(qx_pch PUBLIC qx_options)
target_precompile_headers(qx_pch PRIVATE ${QX_STD_PCH_HEADERS})
set_target_properties(qx_pch PROPERTIES UNITY_BUILD OFF)

# qx_add_area(DIR): one static library, qx_<dir lower-case>, from every .cpp under
# DIR, made only once the folder holds a source file. Files named Main.cpp are
# program entry points and stay out of the library. The area's target name is
# appended to the list variable named by OUT_LIST.
function(qx_add_area dir out_list)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/Main\\.cpp$")
  if(NOT _srcs)
    return()
  endif()
  string(TOLOWER ${dir} _lower)
  add_library(qx_${_lower} STATIC ${_srcs})
  target_link_libraries(qx_${_lower} PUBLIC qx_options)
  target_precompile_headers(qx_${_lower} REUSE_FROM qx_pch)
  set(${out_list} ${${out_list}} qx_${_lower} PARENT_SCOPE)
endfunction()

# qx_unity_by_folder(TARGET ROOT): the target's unity batches follow the folders
# under ROOT, so that a batch holds the sources of one folder (one subsystem),
# split into batches of about equal size where the folder has more sources than
# a batch takes (the target's UNITY_BUILD_BATCH_SIZE). Helpers that a subsystem's
# sources keep in anonymous namespaces then never meet those of another subsystem.
function(qx_unity_by_folder target root)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_size ${target} UNITY_BUILD_BATCH_SIZE)
  set(_keys)
  foreach(_src IN LISTS _srcs)
    file(RELATIVE_PATH _rel ${root} ${_src})
    get_filename_component(_dir "${_rel}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "folder_${_dir}" _key)
    list(APPEND _keys ${_key})
    list(APPEND _srcs_${_key} ${_src})
  endforeach()
  list(REMOVE_DUPLICATES _keys)
  foreach(_key IN LISTS _keys)
    list(LENGTH _srcs_${_key} _count)
    math(EXPR _batches "(${_count} + ${_size} - 1) / ${_size}")
    set(_index 0)
    foreach(_src IN LISTS _srcs_${_key})
      math(EXPR _batch "${_index} * ${_batches} / ${_count}")
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${_key}_${_batch})
      math(EXPR _index "${_index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# Modules register themselves from static constructors, so a program takes every
# object of the area libraries, referenced or not. Linked whole, the areas may
# refer to each other in any direction.
function(qx_link_areas target)
  foreach(_lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
  target_link_libraries(${target} PRIVATE qx_options)
  # Not position-independent: a program this size would spend its start-up in the
  # dynamic loader's relocations, and every test runs as its own process.
  target_link_options(${target} PRIVATE -no-pie)
endfunction()
