// Heap allocation for the value types. The installer has no exceptions; running out of
// memory for a text or a copied section leaves nothing sensible to do but stop.
#pragma once

#include <stddef.h>

void* checked_malloc(size_t size);
void* checked_realloc(void* block, size_t size);

// A heap block owned for a scope: freed when its owner goes away.
class HeapBuffer {
 public:
  explicit HeapBuffer(size_t size) : block_(checked_malloc(size)) {}
  ~HeapBuffer();
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  char* chars() const { return static_cast<char*>(block_); }
  unsigned char* bytes() const { return static_cast<unsigned char*>(block_); }

 private:
  void* block_;
};
