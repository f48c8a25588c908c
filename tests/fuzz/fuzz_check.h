// What a fuzz target does when an input breaks a rule: say which rule, then abort so
// that libFuzzer keeps the input as a crash.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      fprintf(stderr, "%s:%d: rule broken: %s\n", __FILE__, __LINE__, #condition);        \
      abort();                                                                            \
    }                                                                                     \
  } while (0)
