// Whole texts converted by iconv in one call: the plain reference that the tool's
// character-by-character conversions are held to.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>

inline std::optional<std::string> iconv_whole(const char* to, const char* from, const std::string& text) {
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) abort();
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* result = &out[0];
  size_t out_left = out.size();
  const size_t done = iconv(handle, &in, &in_left, &result, &out_left);
  iconv_close(handle);
  if (done == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

inline std::optional<std::string> reference_utf8_to_gbk(const std::string& utf8) { return iconv_whole("GBK", "UTF-8", utf8); }
inline std::optional<std::string> reference_gbk_to_utf8(const std::string& gbk) { return iconv_whole("UTF-8", "GBK", gbk); }
