// A tiny stand-in for the engine's block loop around a TakeRecorder: the same call order
// (syncTransport once, then per sample: note events, player step, forced-Play check; after the
// block the forced-Play check again and the pending intervals), with the engine's parameter array.
#pragma once

#include <vector>

#include "engine/TakeRecorder.h"
#include "params/ParamTable.h"

namespace vessin::test {

struct RigNote {
  int sample_;
  bool on_;
  int pitch_;
  float velocity_ = 0.8f;
};

struct RigEmitted {
  int64_t sample_;  // absolute sample since the rig started
  PlayerEvent event_;
};

class RecorderRig {
 public:
  explicit RecorderRig(double sampleRate = 48000.0) : sampleRate_(sampleRate) {
    for (int id = 0; id < kParamCount; ++id) params_[id] = paramTable[id].default_;
    params_[seqSync] = 0;  // free unless a test says otherwise
    recorder_.prepare(sampleRate);
  }

  /// Runs one block of n samples with the given notes (sample offsets within the block).
  void block(int n, const std::vector<RigNote>& notes = {}, const Transport* transport = nullptr) {
    recorder_.syncTransport(transport, params_);
    size_t next = 0;
    PlayerEvent out[kMaxPlayerEvents];
    for (int i = 0; i < n; ++i) {
      while (next < notes.size() && notes[next].sample_ <= i) {
        const RigNote& note = notes[next++];
        recorder_.noteEvent(note.on_, note.pitch_, -1, note.velocity_, i);
      }
      const int count = recorder_.playerStep(i, params_, out);
      takeForcedPlay();
      if (keepEmitted_)
        for (int k = 0; k < count; ++k) emitted_.push_back({clock_ + i, out[k]});
      lastCount_ = count;
    }
    while (next < notes.size()) {
      const RigNote& note = notes[next++];
      recorder_.noteEvent(note.on_, note.pitch_, -1, note.velocity_, n);
    }
    takeForcedPlay();
    int32_t a, b;
    if (recorder_.takePendingIntervals(a, b)) {
      intervals_ = true;
      osc2_ = a;
      osc3_ = b;
    }
    clock_ += n;
  }

  /// Runs many samples in blocks of 64 with no notes.
  void run(int64_t samples, const Transport* transport = nullptr) {
    Transport t = transport ? *transport : Transport{};
    while (samples > 0) {
      const int n = static_cast<int>(std::min<int64_t>(samples, 64));
      block(n, {}, transport ? &t : nullptr);
      if (transport) t.position_ += n * t.tempo_ / 60.0 / sampleRate_;
      samples -= n;
    }
  }

  /// Note ons emitted by the player (absolute samples).
  std::vector<int64_t> noteOnSamples(int note = -1) const {
    std::vector<int64_t> s;
    for (const auto& e : emitted_)
      if (e.event_.type_ == PlayerEvent::noteOn && (note < 0 || int(e.event_.note_) == note)) s.push_back(e.sample_);
    return s;
  }

  TakeRecorder recorder_;
  double params_[kParamCount];
  double sampleRate_;
  int64_t clock_ = 0;
  std::vector<RigEmitted> emitted_;
  int lastCount_ = 0;
  bool keepEmitted_ = true;  // off where a test counts allocations
  bool forcedSeen_ = false;
  bool intervals_ = false;
  int32_t osc2_ = 0, osc3_ = 0;

 private:
  void takeForcedPlay() {
    if (recorder_.forcedPlay_) {
      recorder_.forcedPlay_ = 0;
      params_[seqMode] = 1;
      forcedSeen_ = true;
    }
  }
};

}  // namespace vessin::test
