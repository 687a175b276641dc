// Voice allocation, the mono note stacks and note on / note off for both parts.
#include "engine/VoiceBank.h"

#include <cmath>

#include "params/ParamTable.h"

namespace vessin {
namespace {

// A glide time at or below this plays mono notes without gliding.
constexpr double kNoGlideSeconds = 0.0011;

void release(Voice& v) {
  v.gate_ = 0;
  v.amp_.gateOff();
  v.filterEnv_.gateOff();
}

}  // namespace

void NoteStack::reset() {
  for (Entry& e : entries_) e = Entry{};
  count_ = 0;
  voice_ = -1;
  soundingNote_ = -1;
  order_ = 0;
}

void VoiceBank::reset(double internalRate, const double* params) {
  for (int k = 0; k < kVoiceCount; ++k) voices_[k].reset(k, internalRate, params);
  for (NoteStack& s : stacks_) s.reset();
  lastKeyboardVoice_ = -1;
  sequenceMono_ = 0;
  voiceOrder_ = 0;
}

bool VoiceBank::isMono(int part, const double* params) const {
  return part == 0 ? params[keyboardMode] > 0.5 : sequenceMono_ != 0;
}

int VoiceBank::allocate(int pitch, int part) const {
  // The player's most recent key stays out of the sequence's reach.
  const int reserved = part == 1 ? lastKeyboardVoice_ : -1;
  int best = -1;
  // 1. A free voice that last played this note, the most recently started one.
  for (int v = 0; v < kVoiceCount; ++v) {
    const Voice& x = voices_[v];
    if (v == reserved || x.held() || x.note_ != pitch) continue;
    if (best < 0 || x.order_ > voices_[best].order_) best = v;
  }
  if (best >= 0) return best;
  // 2. The least recently started free voice, released or inactive alike.
  for (int v = 0; v < kVoiceCount; ++v) {
    const Voice& x = voices_[v];
    if (v == reserved || x.held()) continue;
    if (best < 0 || x.order_ < voices_[best].order_) best = v;
  }
  if (best >= 0) return best;
  // 3. All held: the oldest sequence voice.
  for (int v = 0; v < kVoiceCount; ++v) {
    const Voice& x = voices_[v];
    if (v == reserved || x.part_ != 1) continue;
    if (best < 0 || x.order_ < voices_[best].order_) best = v;
  }
  if (best >= 0 || part == 1) return best;  // a sequence note never takes a keyboard voice
  // 4. The keyboard steals its oldest voice.
  for (int v = 0; v < kVoiceCount; ++v) {
    if (best < 0 || voices_[v].order_ < voices_[best].order_) best = v;
  }
  return best;
}

void VoiceBank::detachFromStacks(int v) {
  for (NoteStack& s : stacks_) {
    if (s.voice_ == v) s.voice_ = -1;
  }
}

void VoiceBank::start(int v, const NoteStack::Entry& e, int part, bool mono, const double* params) {
  Voice& x = voices_[v];
  x.accentTarget_ = e.accent_;
  if (x.active_ == 0) {
    x.accent_ = e.accent_;
    for (Oscillator& o : x.osc_) {
      o.shape_ = o.previousShape_ = o.targetShape_;
      o.crossfade_ = 0;
    }
    x.partLevel_ = part == 0 ? params[keyboardLevel] : params[sequenceLevel];
  }
  if (!mono || x.note_ < 0 || params[glideTime] <= kNoGlideSeconds) x.glidedPitch_ = e.pitch_;
  x.active_ = 1;
  x.gate_ = 1;
  x.note_ = e.pitch_;
  x.noteId_ = e.noteId_;
  x.tuningCents_ = e.tuningCents_;
  x.part_ = static_cast<uint8_t>(part);
  x.order_ = ++voiceOrder_;
  x.amp_.gateOn();
  x.filterEnv_.gateOn();
  if (part == 0) lastKeyboardVoice_ = v;
}

void VoiceBank::monoUpdate(int part, const double* params) {
  NoteStack& stack = stacks_[part];
  const int priority = static_cast<int>(params[monoPriority]);
  int sel = 0;
  for (int i = 1; i < stack.count_; ++i) {
    const NoteStack::Entry& e = stack.entries_[i];
    const NoteStack::Entry& s = stack.entries_[sel];
    // Strict comparisons: among equal pitches the oldest entry wins.
    if ((priority == 0 && e.pitch_ > s.pitch_) || (priority == 1 && e.order_ > s.order_) ||
        (priority == 2 && e.pitch_ < s.pitch_)) {
      sel = i;
    }
  }
  const NoteStack::Entry& entry = stack.entries_[sel];

  const int v = stack.voice_;
  if (v >= 0) {
    Voice& x = voices_[v];
    if (!x.held()) {
      start(v, entry, part, true, params);
      stack.soundingNote_ = entry.pitch_;
      return;
    }
    if (x.part_ == part && stack.soundingNote_ >= 0) {
      // Legato: the held voice moves to the selected note.
      const bool changed = entry.pitch_ != stack.soundingNote_;
      if (changed) {
        x.note_ = entry.pitch_;
        if (params[glideTime] <= kNoGlideSeconds) x.glidedPitch_ = entry.pitch_;
      }
      x.noteId_ = entry.noteId_;
      x.tuningCents_ = entry.tuningCents_;
      x.accentTarget_ = entry.accent_;
      if (changed && params[monoRetrig] > 0.5) {
        x.amp_.gateOn();
        x.filterEnv_.gateOn();
      }
      stack.soundingNote_ = entry.pitch_;
      return;
    }
  }
  const int w = allocate(entry.pitch_, part);
  if (w < 0) return;  // the entries stay; the line sounds again at this part's next note event
  // The voice now belongs to this line alone: the other part's stack lets go of it, so that its
  // later note off cannot cut a key that is still down here.
  detachFromStacks(w);
  start(w, entry, part, true, params);
  stack.voice_ = w;
  stack.soundingNote_ = entry.pitch_;
}

void VoiceBank::noteOn(int pitch, int32_t noteId, double tuningCents, double accent, int part, const double* params) {
  if (pitch < 0 || pitch > 127 || (part != 0 && part != 1)) return;
  NoteStack::Entry e;
  e.pitch_ = pitch;
  e.noteId_ = noteId;
  e.tuningCents_ = std::isfinite(tuningCents) ? tuningCents : 0.0;
  e.accent_ = std::isfinite(accent) ? accent : 0.0;

  if (isMono(part, params)) {
    NoteStack& stack = stacks_[part];
    if (stack.count_ == kNoteStackCapacity) {
      for (int i = 1; i < kNoteStackCapacity; ++i) stack.entries_[i - 1] = stack.entries_[i];
      --stack.count_;
    }
    e.order_ = ++stack.order_;
    stack.entries_[stack.count_++] = e;
    monoUpdate(part, params);
    return;
  }
  const int v = allocate(pitch, part);
  if (v < 0) return;
  detachFromStacks(v);
  start(v, e, part, false, params);
}

void VoiceBank::noteOff(int pitch, int32_t noteId, int part, const double* params) {
  if (part != 0 && part != 1) return;
  const auto matches = [&](int32_t entryId, int entryPitch) {
    return noteId >= 0 ? entryId == noteId : entryPitch == pitch;
  };
  NoteStack& stack = stacks_[part];
  for (int i = 0; i < stack.count_; ++i) {
    if (!matches(stack.entries_[i].noteId_, stack.entries_[i].pitch_)) continue;
    for (int j = i + 1; j < stack.count_; ++j) stack.entries_[j - 1] = stack.entries_[j];
    --stack.count_;
    if (stack.count_ > 0) {
      monoUpdate(part, params);
    } else {
      // The line ends; the stack keeps its voice for the next line, and releases it only while
      // the voice is still this line's.
      if (stack.voice_ >= 0) {
        Voice& x = voices_[stack.voice_];
        if (x.held() && x.part_ == part) release(x);
      }
      stack.soundingNote_ = -1;
    }
    return;
  }
  int best = -1;
  for (int v = 0; v < kVoiceCount; ++v) {
    const Voice& x = voices_[v];
    if (!x.held() || x.part_ != part || !matches(x.noteId_, x.note_)) continue;
    if (best < 0 || x.order_ < voices_[best].order_) best = v;
  }
  if (best >= 0) release(voices_[best]);
}

void VoiceBank::releaseSequence() {
  for (Voice& x : voices_) {
    if (x.held() && x.part_ == 1) release(x);
  }
  stacks_[1].count_ = 0;
  stacks_[1].soundingNote_ = -1;
}

}  // namespace vessin
