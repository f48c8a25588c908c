/*
 * Allocation that aborts on failure; a zero size asks for one byte, so null never comes back.
 */
#include "text/memory.h"

#include <stdlib.h>

void* checked_malloc(size_t size) {
  void* block = malloc(size ? size : 1);
  if (!block) abort();
  return block;
}

void* checked_realloc(void* block, size_t size) {
  void* grown = realloc(block, size ? size : 1);
  if (!grown) abort();
  return grown;
}

HeapBuffer::~HeapBuffer() { free(block_); }
