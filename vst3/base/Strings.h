// Text between our 8-bit strings and the hosts' zero-terminated UTF-16 strings. [any-thread]
#pragma once

#include <cstddef>
#include <string>

#include "vst3/abi/Base.h"

namespace vessin::vst3 {

/// Widens the zero-terminated 8-bit text into out (capacity units, always zero-terminated, cut to fit).
/// Bytes are taken as code units 0..255, which is exact for ASCII.
inline void widen(const char* text, abi::char16* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  for (; text != nullptr && text[n] != '\0' && n + 1 < capacity; ++n)
    out[n] = static_cast<abi::char16>(static_cast<unsigned char>(text[n]));
  out[n] = 0;
}

/// Narrows at most capacity - 1 units of the zero-terminated UTF-16 text into out, always
/// zero-terminated; units outside ASCII become '?'.
inline void narrow(const abi::char16* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  for (; text != nullptr && text[n] != 0 && n + 1 < capacity; ++n)
    out[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
  out[n] = '\0';
}

/// Copies the 8-bit text into a fixed field (zero-terminated, cut to fit).
inline void copyField(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  for (; text != nullptr && text[n] != '\0' && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = '\0';
}

/// A UTF-16 string as 8-bit text (ASCII; others '?'), for tests and diagnostics.
inline std::string narrowed(const abi::char16* text) {
  std::string s;
  for (size_t n = 0; text != nullptr && text[n] != 0; ++n) s += text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
  return s;
}

}  // namespace vessin::vst3
