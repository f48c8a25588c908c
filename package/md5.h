// MD5 message digest (RFC 1321), streaming. Used for the package check text, where the
// format fixes the algorithm; it is not used for anything that needs a secure hash.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "text/byte_string.h"
#include "text/text.h"

class Md5 {
 public:
  Md5();
  void update(const void* data, size_t size);
  // Finishes the digest; the object must not be updated afterwards.
  void finish(uint8_t digest[16]);

 private:
  void process_blocks(const uint8_t* blocks, size_t count);

  uint32_t state_[4];
  uint64_t total_bytes_ = 0;
  uint8_t pending_[64];
  size_t pending_size_ = 0;
};

// The digest as 32 lowercase hexadecimal characters, in digest byte order.
Text md5_hex(const ByteString& data);
Text hex_of_digest(const uint8_t digest[16]);
