// What the take player emits for one sample; the engine sounds these as the sequence part.
#pragma once

#include <cstdint>

namespace vessin {

/// Capacity of the engine's per-sample PlayerEvent buffer.
inline constexpr int kMaxPlayerEvents = 64;

struct PlayerEvent {
  enum Type : uint8_t { noteOn = 0, noteOff = 1, toMono = 2, toPoly = 3, releaseAll = 4 };

  uint8_t type_ = 0;
  uint32_t note_ = 0;    ///< MIDI note for note on/off, else 0
  uint32_t noteId_ = 0;  ///< the take event's index_ + 0x40000000 for note on/off, else 0
  float accent_ = 0.0f;  ///< -1..1 on note ons, else 0
};

}  // namespace vessin
