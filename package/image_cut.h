// A PE file cut back to its image, unsigned. An Authenticode signature is a certificate
// table appended behind the image, found through the security entry of the data
// directories (the one entry that holds a file offset, not an address). Cutting the
// overlay drops the table; the entry must go with it, or it points into whatever is
// appended next (our package frame), and Windows then reports the file as a damaged
// signature instead of an unsigned program. The checksum covered the signed file and is
// cleared too: Windows checks it only for drivers, and it could not cover the package
// appended later anyway.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Clears the security directory entry and the checksum in `headers`, the first
// `headers_size` bytes of a PE file (PE32 or PE32+). An optional header that lists no
// security entry has nothing to clear. False, with nothing changed, when `headers` do not
// hold a PE header whole.
bool clear_image_signature(uint8_t* headers, size_t headers_size);

// Cuts `file` (its first `size` bytes) to an unsigned image: the headers are changed in
// place as clear_image_signature does, and the result is the image's length, the bytes
// after it (the overlay: an old package, a certificate table) being no part of it. -1,
// with nothing changed, when `file` is not a well-formed PE file.
int64_t cut_unsigned_image(uint8_t* file, size_t size);
