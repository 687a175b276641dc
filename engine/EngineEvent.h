// The timed event a wrapper hands to Engine::process: a note on, a note off or a parameter change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vessin {

struct EngineEvent {
  enum Kind : uint8_t { noteOn = 0, noteOff = 1, paramChange = 2 };

  int32_t offset_ = 0;        ///< sample of the block at which it applies (may be negative or beyond the block)
  uint8_t kind_ = paramChange;  ///< 0 note on, 1 note off, 2 parameter change; others are skipped
  int16_t pitch_ = 0;         ///< MIDI note 0..127; notes outside are ignored
  int32_t noteId_ = -1;       ///< host note id, -1 none
  float tuningCents_ = 0.0f;  ///< cents added to the note's pitch
  float velocity_ = 0.0f;     ///< 0..1, used by the take recorder only
  uint8_t part_ = 0;          ///< 0 keyboard, 1 sequence
  float accent_ = 0.0f;       ///< note accent, 0 for keyboard notes
  int32_t paramId_ = 17;      ///< ParamId of a parameter change; left at 17 by note events
  double value_ = 0.0;        ///< plain value of a parameter change
};

static_assert(sizeof(EngineEvent) == 40, "EngineEvent is a 40-byte record");
static_assert(offsetof(EngineEvent, value_) == 32);

}  // namespace vessin
