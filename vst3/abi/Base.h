// Our declarations of the VST3 base layer as it is on Linux x86-64: basic types, result codes,
// 16-byte interface ids, FUnknown, IPluginBase and IBStream. Interfaces are classes of pure virtual
// methods without data and without a virtual destructor; the slot order is the declaration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vessin::vst3::abi {

using tresult = int32_t;
using TBool = uint8_t;  ///< 0 false, 1 true; interface methods never take C++ bool
using char16 = char16_t;
using FIDString = const char*;
using TSize = int64_t;
using String128 = char16[128];

// Result codes of the non-COM (Linux) build.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

/// A 16-byte class or interface id. Written as four 32-bit words, each stored most-significant
/// byte first, so that the bytes read in order spell the 32 hex digits of the words.
struct Iid {
  char bytes_[16];
};

constexpr Iid makeIid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  Iid id{};
  const uint32_t words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) id.bytes_[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  return id;
}

/// True when the 16 bytes at raw equal id (a null pointer matches nothing).
inline bool sameIid(const char* raw, const Iid& id) { return raw != nullptr && std::memcmp(raw, id.bytes_, 16) == 0; }

class FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  virtual tresult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;
};

class IPluginBase : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IBStream : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  enum SeekMode : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  /// numBytesRead, numBytesWritten and result may be null.
  virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
  virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult tell(int64_t* pos) = 0;
};

static_assert(sizeof(Iid) == 16 && alignof(Iid) == 1);
static_assert(sizeof(FUnknown) == 8 && sizeof(IPluginBase) == 8 && sizeof(IBStream) == 8);

}  // namespace vessin::vst3::abi
