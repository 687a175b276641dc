// What the processor and the controller exchange through the host: the component state's version
// and its parameter pairs, the message ids and attributes, and the display data exchange's
// configuration; with the two readers both sides share. [main-thread]
#pragma once

#include <cstdint>
#include <vector>

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "params/ParamTable.h"
#include "vst3/abi/Messages.h"
#include "vst3/base/Stream.h"

namespace vessin::vst3 {

/// Component state version written; versions 1 to 5 are read.
inline constexpr int32_t kStateVersion = 5;
/// Ids a component state without them sets to 0.0: Follow Pull, Follow Pocket, Listen Accent.
inline constexpr int32_t kZeroWhenMissing[] = {followPull, followPocket, listenAccent};

/// Message ids between processor and controller, and their attributes.
inline constexpr const char* kMessageTake = "VessinTake";
inline constexpr const char* kMessageRecording = "VessinRecording";
inline constexpr const char* kMessageUndo = "VessinUndo";
inline constexpr const char* kMessageStepRest = "VessinStepRest";
inline constexpr const char* kMessageStepTie = "VessinStepTie";
inline constexpr const char* kMessageStepBack = "VessinStepBack";
inline constexpr const char* kMessageEdit = "VessinEdit";
/// Controller to processor, no attributes: send now what the take timer would send (used when the
/// host offers the processor no run loop, so that it has no timer of its own).
inline constexpr const char* kMessagePoll = "VessinPoll";
inline constexpr const char* kAttrTake = "take";
inline constexpr const char* kAttrGeneration = "generation";

/// The display exchange: user context "VKRS" (first character most significant), 8 blocks of the
/// snapshot's size taken up to a multiple of 32 bytes, 32-byte aligned.
inline constexpr uint32_t kDisplayUserContext = 0x564B5253;
inline constexpr uint32_t kDisplayBlockBytes = 33728;
inline constexpr uint32_t kDisplayBlockCount = 8;
inline constexpr uint32_t kDisplayBlockAlignment = 32;
static_assert(kDisplayBlockBytes == (kDisplaySnapshotBytes + 31) / 32 * 32);

/// Reads the state version (1 to 5) and the parameter pairs of a component state. Each pair with a
/// visible id and a finite value within 0..1 goes to accept(id, value migrated to the present
/// meaning), in state order, and its id is marked in seen; other pairs are skipped. False at the
/// first read that fails or a version out of range; pairs accepted before stay accepted.
template <class Accept>
bool readStatePairs(StreamReader& in, int32_t& version, bool (&seen)[kParamCount], Accept&& accept) {
  if (!in.read(version) || version < 1 || version > kStateVersion) return false;
  uint32_t count = 0;
  if (!in.read(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    double value = 0.0;
    if (!in.read(id) || !in.read(value)) return false;
    if (!isVisibleParamId(id) || !(value >= 0.0 && value <= 1.0)) continue;  // NaN fails the range test
    accept(id, migrateParamValue(version, static_cast<int32_t>(id), value));
    seen[id] = true;
  }
  return true;
}

/// Reads the "take" attribute of a message into take (an empty take for 0 bytes) and, when bytes is
/// given, copies the blob there. False when the attribute is missing, longer than a blob can be, or
/// not a readable blob; take and bytes are then unchanged.
bool readTakeAttribute(abi::IMessage* message, Take& take, std::vector<uint8_t>* bytes);

}  // namespace vessin::vst3
