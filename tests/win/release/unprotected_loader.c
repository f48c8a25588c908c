/* The control of the DLL planting test: a program that loads each DLL named on its
   command line by its plain name, with the loader's default search, which looks in the
   program's own folder first. Placed among the planted DLLs it must leave every mark;
   otherwise the test bed would not show a planting at all. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  int missing = 0;
  for (int i = 1; i < argc; ++i) {
    if (!LoadLibraryA(argv[i])) {
      printf("%s: not loaded (error %lu)\n", argv[i], GetLastError());
      ++missing;
    }
  }
  return missing;
}
