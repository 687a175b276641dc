// The take sequencer inside the engine: records keyboard notes into takes, loops the current
// take as the sequence part, step entry, undo, and the lock-free exchange with the main thread.
//
// PLACEHOLDER: only the entry points that Engine::process calls exist yet, and they do nothing.
#pragma once

#include <cstdint>

#include "engine/PlayerEvent.h"
#include "engine/Transport.h"

namespace vessin {

class TakeRecorder {
 public:
  /// [main-thread] Sizes every buffer for the sample rate; only while processing is off.
  void prepare(double sampleRate) { sampleRate_ = sampleRate; }

  /// [audio-thread] Once per block, before the first sample. transport may be null.
  void syncTransport(const Transport* transport, const double* params) {
    (void)transport;
    params_ = params;
  }

  /// [audio-thread] A keyboard (part 0) note at sample index i of the block, before the engine's own handling.
  void noteEvent(bool on, int pitch, int32_t noteId, float velocity, int i) {
    (void)on, (void)pitch, (void)noteId, (void)velocity, (void)i;
  }

  /// [audio-thread] Keyboard Mode changed (after the engine stored it) at sample index i.
  void keyboardMode(bool mono, int i) { (void)mono, (void)i; }

  /// [audio-thread] Once per sample after that sample's events; writes at most kMaxPlayerEvents
  /// events into out and returns how many.
  int playerStep(int i, const double* params, PlayerEvent* out) {
    (void)i, (void)out;
    params_ = params;
    return 0;
  }

  /// [audio-thread] True once after new oscillator intervals were captured.
  bool takePendingIntervals(int32_t& osc2, int32_t& osc3) {
    (void)osc2, (void)osc3;
    return false;
  }

  /// Set when a fixed-length synced take switched the sequencer to Play; the engine reads and clears it.
  uint8_t forcedPlay_ = 0;

 private:
  double sampleRate_ = 48000.0;
  const double* params_ = nullptr;
};

}  // namespace vessin
