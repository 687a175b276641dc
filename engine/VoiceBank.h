// Note handling and voice allocation: the five voices shared by the keyboard part (0) and the
// sequence part (1), each part polyphonic or monophonic with a note stack, note priority,
// retrigger and glide.
#pragma once

#include <cstdint>

#include "engine/Voice.h"

namespace vessin {

inline constexpr int kVoiceCount = 5;
inline constexpr int kNoteStackCapacity = 32;

/// The held notes of one part's mono line, oldest first.
struct NoteStack {
  struct Entry {
    int32_t pitch_ = 0;
    int32_t noteId_ = -1;
    double tuningCents_ = 0.0;
    uint64_t order_ = 0;  ///< the stack's counter when pushed
    double accent_ = 0.0;
  };

  Entry entries_[kNoteStackCapacity];
  int32_t count_ = 0;
  int32_t voice_ = -1;         ///< the voice the mono line uses, -1 none
  int32_t soundingNote_ = -1;  ///< the stack note the voice plays now, -1 none
  uint64_t order_ = 0;

  /// [audio-thread] Empties the stack, keeps nothing.
  void reset();
};

class VoiceBank {
 public:
  /// [main-thread] Resets every voice, both stacks, the last keyboard voice and the sequence mono flag.
  void reset(double internalRate, const double* params);

  /// [audio-thread] Note on of a part (0 keyboard, 1 sequence). A pitch outside 0..127 is ignored;
  /// a non-finite tuning or accent counts as 0. A note that finds no voice is dropped.
  void noteOn(int pitch, int32_t noteId, double tuningCents, double accent, int part, const double* params);
  /// [audio-thread] Note off of a part: by note id when id >= 0, else by pitch.
  void noteOff(int pitch, int32_t noteId, int part, const double* params);
  /// [audio-thread] Releases every held sequence voice and empties the sequence stack.
  void releaseSequence();
  /// [audio-thread] The take player's keyboard mode for the sequence part; sounding notes stay.
  void setSequenceMono(bool mono) { sequenceMono_ = mono ? 1 : 0; }

  /// [audio-thread] Voice allocation: the voice for a new note of a part, -1 when none may be taken.
  int allocate(int pitch, int part) const;

  Voice voices_[kVoiceCount];
  NoteStack stacks_[2];
  int32_t lastKeyboardVoice_ = -1;  ///< the voice most recently started by part 0
  uint8_t sequenceMono_ = 0;
  uint64_t voiceOrder_ = 0;         ///< stamps each voice start

 private:
  bool isMono(int part, const double* params) const;
  void start(int v, const NoteStack::Entry& e, int part, bool mono, const double* params);
  void monoUpdate(int part, const double* params);
  /// Takes voice v out of the other part's stack when that stack still uses it.
  void detachFromStacks(int v);
};

}  // namespace vessin
