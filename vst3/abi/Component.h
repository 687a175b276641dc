// Our declarations of the VST3 component interface, its bus records and constants.
#pragma once

#include "vst3/abi/Base.h"

namespace vessin::vst3::abi {

using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using SpeakerArrangement = uint64_t;

inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;

namespace speaker {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kLeft = 1;
inline constexpr SpeakerArrangement kRight = 2;
// Mono has a bit of its own, so it is not the same arrangement as kLeft alone.
inline constexpr SpeakerArrangement kMono = 0x80000;
// One bit per speaker: 1 | 2 gives 3, two set bits for two channels.
inline constexpr SpeakerArrangement kStereo = kLeft | kRight;
}  // namespace speaker

// Filled in by getBusInfo across the binary interface, so field order and widths must stay as they
// are.
struct BusInfo {
  enum Flags : uint32_t { kDefaultActive = 1, kIsControlVoltage = 2 };
  MediaType mediaType;
  BusDirection direction;
  int32_t channelCount;
  String128 name;
  BusType busType;
  uint32_t flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32_t busIndex;
  int32_t channel;
};

// Three FUnknown methods and two from IPluginBase take slots 0 to 4, so getControllerClassId is
// slot 5 and getState slot 13. Inserting or reordering a method makes callers reach the wrong one.
class IComponent : public IPluginBase {
 public:
  static constexpr Iid iid = makeIid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  /// Writes 16 bytes into classId.
  virtual tresult getControllerClassId(char* classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
// Three 4-byte fields put name at 12; its 128 two-byte units take 256 bytes, so busType starts at
// 268 and flags at 272.
static_assert(offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);

}  // namespace vessin::vst3::abi
