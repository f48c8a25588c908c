// Heap allocation for the value types. The installer has no exceptions; running out of
// memory for a text or a copied section leaves nothing sensible to do but stop.
#pragma once

#include <stddef.h>

void* checked_malloc(size_t size);
void* checked_realloc(void* block, size_t size);
