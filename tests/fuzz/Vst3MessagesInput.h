// The input of the vst3_messages fuzz target, which its seeds are written in: the first byte picks
// the path (its low six bits modulo pathCount) and two options, the rest is the payload.
#pragma once

#include <cstdint>

namespace vessin::fuzz {

enum MessagePath : uint8_t {
  takeMessage = 0,       ///< "VessinTake" to the controller, the payload as attribute "take"
  recordingMessage = 1,  ///< "VessinRecording" to the controller, likewise
  editMessage = 2,       ///< "VessinEdit" to the processor, likewise
  displayBlock = 3,      ///< the payload as one display-data block handed to the controller's receiver
  displayMessage = 4,    ///< the payload as the "Data" of a "DataExchange" message (the message path)
  pollMessage = 5,       ///< "VessinPoll" to a connected processor, the payload as attribute "take"
  pathCount = 6
};

/// Take and recording messages: attribute "generation" from the 8 bytes after the first, the
/// payload after them.
inline constexpr uint8_t kWithGeneration = 0x80;
/// Leaves attribute "take" out (take, recording and edit messages) or names another user context
/// (display blocks).
inline constexpr uint8_t kOption = 0x40;

}  // namespace vessin::fuzz
