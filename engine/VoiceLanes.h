// The sounding voices laid out side by side for the lane kernel: one array per voice field, one
// lane per active voice in voice order, so that a vector register holds the same field of several
// voices. Loaded from the Voice records, rendered by the kernel, stored back to the records.
#pragma once

#include <cstdint>

#include "engine/Voice.h"

namespace vessin {

/// Every value the kernel reads or writes per voice. Counters, stages, shapes and flags are held
/// as doubles (whole numbers, exact), so that one kind of vector serves them all.
struct alignas(64) VoiceLanes {
  /// Room for five voices in whole vectors of up to eight lanes.
  static constexpr int kCapacity = 8;
  /// Most internal samples the kernel renders in one run: longer runs spread each run's setting up
  /// and saving over more samples (the lanes take about 50 KB in all).
  static constexpr int kRunSamples = 64;

  struct EnvelopeLanes {
    double attack_[kCapacity];
    double decay_[kCapacity];
    double release_[kCapacity];
    double sustain_[kCapacity];
    double value_[kCapacity];
    double stage_[kCapacity];
  };
  /// Room for the oscillators of kCapacity voices. Oscillator o of the voice in lane v sits in
  /// oscillator lane o x count_ + v, so that the fifteen oscillators of five voices fill four
  /// vectors of four (two of eight); the oscillator lanes after 3 x count_ repeat oscillator lane 0.
  static constexpr int kOscillatorCapacity = 3 * kCapacity;
  struct OscillatorLanes {
    double phase_[kOscillatorCapacity];
    double shape_[kOscillatorCapacity];
    double previousShape_[kOscillatorCapacity];
    double targetShape_[kOscillatorCapacity];
    double crossfade_[kOscillatorCapacity];
    double cachedPitch_[kOscillatorCapacity];
    double increment_[kOscillatorCapacity];
  };

  int32_t count_ = 0;              ///< lanes in use; the lanes up to the next whole vector repeat lane 0
  int32_t voice_[kCapacity] = {};  ///< the voice index of each lane, ascending

  double note_[kCapacity];
  double glidedPitch_[kCapacity];
  double tuningSemitones_[kCapacity];  ///< tuning in cents / 100
  double keyboard_[kCapacity];         ///< 1 for part 0, 0 for part 1
  OscillatorLanes osc_;
  EnvelopeLanes amp_;
  EnvelopeLanes filterEnv_;
  double filterStage_[4][kCapacity];
  double dcState_[kCapacity];
  double previousInput_[kCapacity];
  double blocker_[kCapacity];
  double filterRate_[kCapacity];
  double dcGain_[kCapacity];
  double blockerPole_[kCapacity];
  uint32_t noise_[kCapacity];
  double keyTrackOctaves_[kCapacity];
  double keyTrackSet_[kCapacity];
  double cachedKeyPitch_[kCapacity];
  double cachedKeyTrack_[kCapacity];
  double partLevel_[kCapacity];
  double accentTarget_[kCapacity];
  double accent_[kCapacity];
  double cachedAccent_[kCapacity];
  double accentGain_[kCapacity];
  double active_[kCapacity];  ///< 1 while the voice sounds; the kernel clears it when the release ends

  /// What the sources of one internal sample hand to the rest of the voice, per lane: the
  /// oscillators' mix.
  struct FilterInput {
    double mix_[kCapacity];
  };
  /// The kernel's scratch for a run: the filters' inputs and the voices' outputs per sample.
  FilterInput filterIn_[kRunSamples];
  double out_[kRunSamples][kCapacity];

  /// The table one oscillator lane reads, remembered per read (the current shape's note below
  /// and above the pitch, then the previous shape's during a crossfade) and looked up again only
  /// when the lane's key changes.
  struct TableLanes {
    double key_[kOscillatorCapacity];     ///< shape * 128 + note; NaN: none yet
    double length_[kOscillatorCapacity];  ///< samples in the table (mask + 1)
    const float* samples_[kOscillatorCapacity];  ///< with the wrap copies around the ends
  };
  TableLanes tables_[4];

  /// The kernel's scratch for a run's oscillators: per sample the three pitches of each voice
  /// lane, the same in oscillator lanes, and the oscillators' outputs in oscillator lanes. Always
  /// finite, so that spare lanes compute something harmless.
  double pitch_[kRunSamples][3][kCapacity] = {};
  double oscPitch_[kRunSamples][kOscillatorCapacity] = {};
  double oscOut_[kRunSamples][kOscillatorCapacity] = {};

  /// [audio-thread] Takes every active voice into the lanes, in voice order. No allocation.
  void load(const Voice* voices, int voiceCount);
  /// [audio-thread] Writes the lanes back into their voices.
  void store(Voice* voices) const;
};

}  // namespace vessin
