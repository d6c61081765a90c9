# SPDX-License-Identifier: MIT
# The WebAssembly build (Emscripten): the show's own code compiled unchanged, the FM chip core
# compiled from Debian's adplug source, and the host build's generators and data files.
# Nothing is taken from the host through pkg-config.

# QX_HOST_BUILD (the top CMakeLists.txt) names the native build.
if(NOT EXISTS ${QX_HOST_BUILD}/CMakeCache.txt)
  message(FATAL_ERROR "The web build needs the native build in ${QX_HOST_BUILD} for its "
                      "generators and data files: run `cmake --preset release` first")
endif()

# Debian's emscripten runs its JavaScript tools with node and finds their modules through
# NODE_PATH, which a node that is not Debian's does not set.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# Code that throws (the show's halt) and the single thread: no -pthread anywhere.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The host build's outputs the web build takes: the glyph table's generator and the two data
# files.  Building them is a step of the web build, so the host parts are always current.
set(QX_HOST_FONTGEN ${QX_HOST_BUILD}/tools/qx-fontgen)
set(QX_HOST_DATA ${QX_HOST_BUILD}/bin/qx-ends.dat ${QX_HOST_BUILD}/bin/qx-ends.snd)
add_custom_target(qx_host_outputs
  COMMAND ${CMAKE_COMMAND} --build ${QX_HOST_BUILD} --target qx-fontgen qx_song qx-ends-picture
  BYPRODUCTS ${QX_HOST_FONTGEN} ${QX_HOST_DATA}
  COMMENT "Building the generators and data files in the native build"
  VERBATIM)

# The Nuked OPL3 chip core, fetched at configure time from Debian's source package; only its
# two files are unpacked, into the build folder.
set(QX_NUKEDOPL_DIR ${CMAKE_BINARY_DIR}/nukedopl)
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/fetch-nukedopl.sh ${QX_NUKEDOPL_DIR}
          ${CMAKE_BINARY_DIR}/nukedopl-fetch
  RESULT_VARIABLE qx_fetch_result)
if(NOT qx_fetch_result EQUAL 0)
  message(FATAL_ERROR "Fetching the FM chip core from Debian's adplug source package failed")
endif()
add_library(qx_nukedopl STATIC ${QX_NUKEDOPL_DIR}/adplug/nukedopl.c)
target_include_directories(qx_nukedopl SYSTEM PUBLIC ${QX_NUKEDOPL_DIR})
target_compile_options(qx_nukedopl PRIVATE -O2)

# Header-only libraries of the host, each through a folder of its own under the build folder
# (never /usr/include itself): CLI11.
set(QX_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${QX_HOST_HEADERS})
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT EXISTS ${QX_HOST_HEADERS}/CLI)
  file(CREATE_LINK /usr/include/CLI ${QX_HOST_HEADERS}/CLI SYMBOLIC)
endif()
if(EXISTS ${QX_HOST_HEADERS}/CLI)
  # Both `find_package(CLI11)` and the target CLI11::CLI11 find these headers.
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${QX_HOST_HEADERS})
  file(WRITE ${CMAKE_BINARY_DIR}/cli11-config/CLI11Config.cmake
       "# The host's CLI11 headers for the web build (cmake/web.cmake).\n"
       "if(NOT TARGET CLI11::CLI11)\n"
       "  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)\n"
       "  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${QX_HOST_HEADERS})\n"
       "endif()\n")
  set(CLI11_DIR ${CMAKE_BINARY_DIR}/cli11-config CACHE PATH "CLI11 for the web build" FORCE)
endif()

# Link settings of the node recorder and the page, applied once their targets exist.
function(qx_web_finish)
  if(TARGET qx-capture)
    # The recorder under node: the host's files as they are, the show on the calling thread.
    target_link_options(qx-capture PRIVATE
      -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
      -sINITIAL_MEMORY=33554432)
  endif()
endfunction()
