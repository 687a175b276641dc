// Little-endian reading and writing of host streams (IBStream), in place of the SDK's streamer.
// Partial reads and writes are continued until every byte has moved or the stream stops.
// [main-thread]: hosts hand streams to state calls only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vst3/abi/Base.h"

namespace vessin::vst3 {

static_assert(std::endian::native == std::endian::little, "the byte formats are little-endian");

class StreamReader {
 public:
  explicit StreamReader(abi::IBStream* stream) : stream_(stream) {}

  /// Reads exactly size bytes into out; false when the stream fails or ends first.
  bool readBytes(void* out, size_t size);
  /// Reads up to size bytes with one read call; the count read (0 when the read fails).
  size_t readSome(void* out, size_t size);

  template <class T>
  bool read(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    if (!readBytes(&v, sizeof(T))) return false;
    value = v;
    return true;
  }

 private:
  abi::IBStream* stream_;
};

class StreamWriter {
 public:
  explicit StreamWriter(abi::IBStream* stream) : stream_(stream) {}

  /// Writes every byte; false when the stream fails or stops taking bytes.
  bool writeBytes(const void* data, size_t size);

  template <class T>
  bool write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return writeBytes(&value, sizeof(T));
  }

 private:
  abi::IBStream* stream_;
};

/// Appends a little-endian value to a byte vector.
template <class T>
void appendBytes(std::vector<uint8_t>& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

/// Reads a little-endian value at offset of size bytes; false when it does not fit.
template <class T>
bool loadBytes(const uint8_t* data, size_t size, size_t offset, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (data == nullptr || offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(&value, data + offset, sizeof(T));
  return true;
}

}  // namespace vessin::vst3
