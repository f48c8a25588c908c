# zlib and minizip for every tree. minizip is not packaged for mingw, so it is compiled
# here from Debian's zlib source (scripts/setup puts it under build/deps); the native
# tree compiles the same files, so that both sides read and write archives alike.
set(ZLIB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/deps/zlib-src CACHE PATH "Debian's zlib source (with contrib/minizip)")
set(MINIZIP_DIR ${ZLIB_SOURCE_DIR}/contrib/minizip)
if(NOT EXISTS ${MINIZIP_DIR}/unzip.c)
  message(FATAL_ERROR "minizip source not found in ${MINIZIP_DIR}: run scripts/setup")
endif()

if(WIN32)
  # Static, from the same source as minizip: the installer must not import a zlib DLL,
  # and every byte of it is downloaded with each installer, so it is built here with the
  # stub's own flags rather than taken prebuilt. The installer only inflates raw deflate
  # data and computes CRC-32s; what it does not call, the linker leaves out.
  set(zlib_inflate_sources adler32.c crc32.c inffast.c inflate.c inftrees.c zutil.c)
  # Only mkinstaller.exe compresses: built for speed, as a compressor is.
  set(zlib_deflate_sources deflate.c trees.c compress.c uncompr.c)
  list(TRANSFORM zlib_inflate_sources PREPEND ${ZLIB_SOURCE_DIR}/)
  list(TRANSFORM zlib_deflate_sources PREPEND ${ZLIB_SOURCE_DIR}/)
  add_library(zlib_static STATIC ${zlib_inflate_sources} ${zlib_deflate_sources})
  target_include_directories(zlib_static SYSTEM PUBLIC ${ZLIB_SOURCE_DIR})
  target_compile_options(zlib_static PRIVATE -w)
  # DYNAMIC_CRC_TABLE: the CRC-32 tables (9 KiB) are computed at the first CRC, once,
  # safely from any thread, instead of being stored in the file; the first CRC comes
  # when the first file is extracted, long after the window shows.
  # NO_GZIP: ZIP entries are raw deflate data; no gzip header is read or written.
  # BUILDFIXED: the fixed Huffman tables (2 KiB) are built at the first fixed block
  # instead of being stored in the file. zlib builds them without a lock, so this holds
  # only while one thread at a time inflates: the installer inflates on its one
  # extraction thread, mkinstaller.exe on its main thread.
  target_compile_definitions(zlib_static PRIVATE DYNAMIC_CRC_TABLE NO_GZIP BUILDFIXED)
  # C code: nothing unwinds through it.
  target_compile_options(zlib_static PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  set_source_files_properties(${zlib_deflate_sources} PROPERTIES COMPILE_OPTIONS -O2)
  # With -fdata-sections this compiler puts each zero-filled table in a data section of
  # its own, stored in the file; without it they share the uninitialised one.
  set_source_files_properties(${ZLIB_SOURCE_DIR}/crc32.c PROPERTIES COMPILE_OPTIONS -fno-data-sections)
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
if(WIN32)
  # The reading side is in the installer. Nothing unwinds through it: the file functions
  # it calls back (ours and mkinstaller's) only read, seek and tell, and never throw. In
  # this linker a function's unwind entry also keeps the function itself in the image,
  # used or not, so leaving the tables out lets the unused part of minizip go.
  # (zip.c keeps them: mkinstaller's writing callback may run out of memory and throw.)
  target_compile_options(minizip_io PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  target_compile_options(minizip_unzip PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  # Our callers always give unzip.c their own file functions; its fallback to the C
  # library's files would only add that code to the installer.
  target_sources(minizip_unzip PRIVATE ${CMAKE_SOURCE_DIR}/archive/unzip_no_default_files.c)
  target_compile_definitions(minizip_unzip PRIVATE fill_fopen64_filefunc=unzip_without_default_files)
endif()

add_library(minizip_zip STATIC ${MINIZIP_DIR}/zip.c)
target_link_libraries(minizip_zip PUBLIC minizip_io)
target_compile_options(minizip_zip PRIVATE -w)
