# libdeflate, mkinstaller's fast deflate of whole files. Linked statically on both sides:
# the Debian package then needs no more libraries than before, and mkinstaller.exe stays
# one file. mingw has no package of it: that build compiles Debian's source package,
# which scripts/setup puts under build/deps, as it does for minizip.
if(WIN32)
  set(LIBDEFLATE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/deps/libdeflate-src CACHE PATH "Debian's libdeflate source")
  if(NOT EXISTS ${LIBDEFLATE_SOURCE_DIR}/libdeflate.h)
    message(FATAL_ERROR "libdeflate source not found in ${LIBDEFLATE_SOURCE_DIR}: run scripts/setup")
  endif()
  file(GLOB libdeflate_sources ${LIBDEFLATE_SOURCE_DIR}/lib/*.c ${LIBDEFLATE_SOURCE_DIR}/lib/x86/*.c)
  add_library(libdeflate_static STATIC ${libdeflate_sources})
  target_include_directories(libdeflate_static SYSTEM PUBLIC ${LIBDEFLATE_SOURCE_DIR})
  # The tool's speed, not the stub's size: the shipped tree's -Os is overridden here.
  target_compile_options(libdeflate_static PRIVATE -O2 -w)
else()
  find_library(LIBDEFLATE_STATIC NAMES libdeflate.a REQUIRED)
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  add_library(libdeflate_static STATIC IMPORTED)
  set_target_properties(libdeflate_static PROPERTIES IMPORTED_LOCATION ${LIBDEFLATE_STATIC}
                        INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
endif()
