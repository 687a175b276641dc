// The definitions of BasicEngine: preparation and the block loop. Included by Engine.cpp, which
// instantiates Engine, and by tests that run the loop over a recorder of their own.
#pragma once

#include <algorithm>

#include "engine/Engine.h"
#include "engine/FloatControl.h"

namespace vessin {

template <class Recorder>
bool BasicEngine<Recorder>::prepare(double sampleRate) {
  if (!SynthCore::prepare(sampleRate)) return false;
  recorder_.prepare(sampleRate);
  reportIntervals_ = 0;
  reportSeqMode_ = 0;
  sampleIndex_ = 0;
  return true;
}

template <class Recorder>
void BasicEngine<Recorder>::takeForcedPlay() {
  if (recorder_.forcedPlay_ == 0) return;
  recorder_.forcedPlay_ = 0;
  params_[seqMode] = 1.0;  // Play
  reportSeqMode_ = 1;
}

template <class Recorder>
void BasicEngine<Recorder>::applyEvent(const EngineEvent& e, int i) {
  switch (e.kind_) {
    case EngineEvent::paramChange:
      setParameter(e.paramId_, e.value_, true);
      if (e.paramId_ == keyboardMode) recorder_.keyboardMode(params_[keyboardMode] > 0.5, i);
      break;
    case EngineEvent::noteOff:
    case EngineEvent::noteOn: {
      if (e.pitch_ < 0 || e.pitch_ > 127) break;
      const bool on = e.kind_ == EngineEvent::noteOn;
      if (e.part_ == 0) recorder_.noteEvent(on, e.pitch_, e.noteId_, e.velocity_, i);
      if (on) {
        voicesForEdit().noteOn(e.pitch_, e.noteId_, e.tuningCents_, e.accent_, e.part_, params_);
      } else {
        voicesForEdit().noteOff(e.pitch_, e.noteId_, e.part_, params_);
      }
      break;
    }
    default: break;  // unknown kinds are skipped
  }
}

template <class Recorder>
void BasicEngine<Recorder>::applyPlayerEvents(int count) {
  for (int k = 0; k < count; ++k) {
    const PlayerEvent& p = playerEvents_[k];
    const int pitch = p.note_ <= 127u ? static_cast<int>(p.note_) : -1;
    const int32_t id = static_cast<int32_t>(p.noteId_);
    switch (p.type_) {
      case PlayerEvent::noteOn: voicesForEdit().noteOn(pitch, id, 0.0, p.accent_, 1, params_); break;
      case PlayerEvent::noteOff: voicesForEdit().noteOff(pitch, id, 1, params_); break;
      case PlayerEvent::toMono: bank_.setSequenceMono(true); break;
      case PlayerEvent::toPoly: bank_.setSequenceMono(false); break;
      case PlayerEvent::releaseAll: voicesForEdit().releaseSequence(); break;
      default: break;
    }
  }
}

template <class Recorder>
void BasicEngine<Recorder>::process(const EngineEvent* events, int count, float* left, float* right,
                                    int numSamples, const Transport* transport) {
  const FlushDenormals flush;
  if (events == nullptr || count < 0) count = 0;
  const int n = (left == nullptr || right == nullptr || numSamples < 0) ? 0 : numSamples;

  recorder_.syncTransport(transport, params_);
  // The samples render in spans: a sample's rendering waits until the next event or player event
  // is about to change the voices or the parameters (or the block ends), so that the voices render
  // runs of samples at once. Neither the recorder nor the player reads what rendering changes,
  // and rendering reads nothing they change but through the events, so every call and every
  // sample stays what rendering each sample after its player step gives.
  int next = 0;
  int rendered = 0;  // samples written so far
  const auto renderUpTo = [&](int end) {
    renderSpan(left + rendered, right + rendered, end - rendered);
    rendered = end;
  };
  for (int i = 0; i < n; ++i) {
    sampleIndex_ = i;
    if (next < count && events[next].offset_ <= i) {
      renderUpTo(i);
      for (; next < count && events[next].offset_ <= i; ++next) applyEvent(events[next], i);
    }
    // An idle sequencer's steps up to the next event, at once.
    const int eventFree = next < count ? std::min(events[next].offset_, n) : n;
    const int idleEnd = recorder_.idleSteps(i, eventFree, params_);
    if (idleEnd > i) {
      i = idleEnd - 1;
      continue;
    }

    const int played = std::clamp(recorder_.playerStep(i, params_, playerEvents_), 0, kMaxPlayerEvents);
    takeForcedPlay();
    if (played > 0) {
      renderUpTo(i);
      applyPlayerEvents(played);
    }
  }
  if (n > 0) renderUpTo(n);
  sampleIndex_ = n;
  for (; next < count; ++next) applyEvent(events[next], n);
  takeForcedPlay();
  settleVoices();

  int32_t osc2 = 0;
  int32_t osc3 = 0;
  if (recorder_.takePendingIntervals(osc2, osc3)) {
    params_[seqOsc2Interval] = std::clamp<int32_t>(osc2, -12, 24);
    params_[seqOsc3Interval] = std::clamp<int32_t>(osc3, -12, 24);
    reportIntervals_ = 1;
    reportedOsc2Interval_ = osc2;
    reportedOsc3Interval_ = osc3;
  }
}

}  // namespace vessin
