// browser-recorder LOG ADDRESS: a stand-in for the web browser in the test prefixes.
// Registered as the command that opens web addresses, it appends the address it was
// given to LOG, one line per start, so that a test can see what would have been opened.
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  FILE* log = fopen(argv[1], "ab");
  if (!log) return 1;
  for (int i = 2; i < argc; ++i) fprintf(log, i + 1 < argc ? "%s " : "%s\n", argv[i]);
  fclose(log);
  return 0;
}
