/* unzip.c falls back to the C library's files (fopen on a narrow path) when an archive is
   opened without file functions. Every caller here hands it its own: wide paths through
   ArchiveFile, or memory in mkinstaller. In place of that fallback, which no caller
   reaches, an archive opened without file functions does not open; the C library's file
   code then stays out of the installer. unzip.c is compiled to call this in its place. */
#include <string.h>

#include "minizip/ioapi.h"

static voidpf ZCALLBACK open_nothing(voidpf opaque, const void* filename, int mode) {
  (void)opaque;
  (void)filename;
  (void)mode;
  return NULL;
}

void unzip_without_default_files(zlib_filefunc64_def* functions) {
  memset(functions, 0, sizeof *functions);
  functions->zopen64_file = open_nothing;
}
