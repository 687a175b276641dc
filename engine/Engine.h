// The sound engine of one plug-in instance: applies a block's timed events at their samples, lets
// the take recorder record keyboard notes and play the take back as the sequence part, renders
// the voices at twice the host rate and writes the decimated mono result to both outputs.
//
// Engine is BasicEngine over the real TakeRecorder; the recorder type is a parameter only so that
// tests can watch the block loop's calls into it.
#pragma once

#include <cstdint>

#include "engine/EngineEvent.h"
#include "engine/PlayerEvent.h"
#include "engine/SynthCore.h"
#include "engine/TakeRecorder.h"
#include "engine/Transport.h"

namespace vessin {

template <class Recorder>
class BasicEngine : public SynthCore {
 public:
  /// [main-thread] Not prepared: process writes zeros until prepare succeeds.
  BasicEngine() = default;

  /// [main-thread] Rebuilds everything that depends on the rate (the wavetables are the process's
  /// shared set for the rate, built only by the first engine to need it) and resets every
  /// parameter, voice and the recorder; only while processing is off. Allocates. Refuses (returns
  /// false, changes nothing) a rate that is not finite and positive.
  bool prepare(double sampleRate);

  /// [audio-thread] Renders numSamples samples into left and right (bitwise equal), applying each
  /// event at the first sample not before its offset and the rest after the last sample. Events are
  /// sorted by offset. With numSamples 0 (or a null output) the events still apply and nothing is
  /// written. transport may be null. Allocates nothing, takes no lock; flush-to-zero is set for
  /// the call and the caller's floating-point control word is restored.
  void process(const EngineEvent* events, int count, float* left, float* right, int numSamples,
               const Transport* transport);

  /// The take sequencer; the wrappers reach it directly.
  Recorder recorder_;
  /// The player's output for one sample.
  PlayerEvent playerEvents_[kMaxPlayerEvents];
  /// Set by process when Seq Osc 2/3 Interval or Seq Mode changed by themselves; the wrapper reads
  /// and clears them after the call.
  uint8_t reportIntervals_ = 0;
  uint8_t reportSeqMode_ = 0;
  /// The sample of the block being processed (numSamples once the sample loop is done).
  int32_t sampleIndex_ = 0;
  /// The intervals taken from the recorder in the last block that set reportIntervals_.
  int32_t reportedOsc2Interval_ = 0;
  int32_t reportedOsc3Interval_ = 0;

 private:
  void applyEvent(const EngineEvent& e, int i);
  void takeForcedPlay();
  void applyPlayerEvents(int count);
};

using Engine = BasicEngine<TakeRecorder>;
extern template class BasicEngine<TakeRecorder>;

}  // namespace vessin
