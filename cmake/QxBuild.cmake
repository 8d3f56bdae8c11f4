# Shared build settings: warnings, sanitizers, ccache and the area libraries.

find_program(QX_CCACHE ccache)
if(QX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER   ${QX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QX_CCACHE})
endif()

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

# Modules register themselves from static constructors, so a program must take
# every object of the area libraries, referenced or not: areas are always linked
# whole (and CMake insists that one library is linked one way throughout).
function(qx_link_areas target scope)
  foreach(_lib IN LISTS ARGN)
    target_link_libraries(${target} ${scope} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
  target_link_libraries(${target} ${scope} qx_options)
endfunction()

# qx_add_area(DIR TARGET [DEPS...]): one static library from every .cpp under DIR.
# Files named Main.cpp are program entry points and stay out of the library.
function(qx_add_area dir target)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/Main\\.cpp$")
  add_library(${target} STATIC ${_srcs})
  qx_link_areas(${target} PUBLIC ${ARGN})
endfunction()
