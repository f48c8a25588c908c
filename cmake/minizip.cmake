# zlib and minizip for every tree. minizip is not packaged for mingw, so it is compiled
# here from Debian's zlib source (scripts/setup puts it under build/deps); the native
# tree compiles the same files, so that both sides read and write archives alike.
set(ZLIB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/deps/zlib-src CACHE PATH "Debian's zlib source (with contrib/minizip)")
set(MINIZIP_DIR ${ZLIB_SOURCE_DIR}/contrib/minizip)
if(NOT EXISTS ${MINIZIP_DIR}/unzip.c)
  message(FATAL_ERROR "minizip source not found in ${MINIZIP_DIR}: run scripts/setup")
endif()

if(WIN32)
  # The static library: the installer must not import a zlib DLL.
  add_library(zlib_static STATIC IMPORTED)
  set_target_properties(zlib_static PROPERTIES IMPORTED_LOCATION ${CMAKE_FIND_ROOT_PATH}/lib/libz.a)
else()
  find_package(ZLIB REQUIRED)
  add_library(zlib_static INTERFACE)
  target_link_libraries(zlib_static INTERFACE ZLIB::ZLIB)
endif()

# File access layer shared by the reader and the writer.
set(minizip_io ${MINIZIP_DIR}/ioapi.c)
if(WIN32)
  list(APPEND minizip_io ${MINIZIP_DIR}/iowin32.c)
endif()
add_library(minizip_io STATIC ${minizip_io})
# Include as <minizip/unzip.h>, as with Debian's libminizip-dev.
target_include_directories(minizip_io SYSTEM PUBLIC ${ZLIB_SOURCE_DIR}/contrib)
target_link_libraries(minizip_io PUBLIC zlib_static)
target_compile_options(minizip_io PRIVATE -w)

add_library(minizip_unzip STATIC ${MINIZIP_DIR}/unzip.c)
target_link_libraries(minizip_unzip PUBLIC minizip_io)
target_compile_options(minizip_unzip PRIVATE -w)

add_library(minizip_zip STATIC ${MINIZIP_DIR}/zip.c)
target_link_libraries(minizip_zip PUBLIC minizip_io)
target_compile_options(minizip_zip PRIVATE -w)
