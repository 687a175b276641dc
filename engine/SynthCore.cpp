// Preparation, parameter side effects and the rendering of one output sample.
#include "engine/SynthCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/WavetableCache.h"

namespace vessin {
namespace {

// -2.5 dB spread over 5 voices x 3 oscillators at the tables' peak.
constexpr double kOutputHeadroom = 0.7498942093324559;
constexpr double kNoiseLevel = 8.680817527473289e-05;
// 12 log2(1 + d) for Chorus Off, Slow, Fast (d = 0, 0.0039, 0.0078): oscillator 2 goes up by 1 + d.
constexpr double kChorusUp[3] = {0.0, 0.06738680888291765, 0.13451233704364024};
constexpr double kChorusDepth[3] = {0.0, 0.0039, 0.0078};

double roundHalfAway(double v) { return std::round(v); }

}  // namespace

SynthCore::SynthCore() {
  shared_.params_ = params_;
  for (int c = 0; c < 3; ++c) {
    shared_.chorusDetuneSemitones_[c] = kChorusUp[c];
    shared_.chorusLowerSemitones_[c] = 12.0 * std::log2(1.0 - kChorusDepth[c]);
  }
}

bool SynthCore::prepare(double sr) {
  if (!std::isfinite(sr) || sr <= 0.0) return false;
  // The new rate's set is taken before the old one goes, so that a prepare at the same rate keeps
  // sharing it rather than freeing and rebuilding it.
  std::shared_ptr<const WavetableSet> tables = acquireWavetables(sr);
  tables_ = std::move(tables);
  shared_.tables_ = tables_.get();
  sampleRate_ = sr;
  // A rate so low that every table is silent leaves nothing to scale (and no division by 0).
  const float peak = tables_->peak_;
  outputScale_ = peak > 0.0f ? kOutputHeadroom / (static_cast<double>(peak) * 15.0) : 0.0;
  smoothing_ = 1.0 - std::exp(-1.0 / (sr * 0.005));
  internalRate_ = 2.0 * sr;
  // 5 ms of internal samples, at least one (480 at 48,000 Hz).
  const double fade = std::min(std::round(2.0 * sr * 0.005), 1073741824.0);
  shared_.crossfadeLength_ = std::max<int32_t>(1, static_cast<int32_t>(fade));
  shared_.internalRate_ = internalRate_;
  shared_.noiseLevel_ = kNoiseLevel;
  shared_.keyTrackCoef_ = 1.0 - std::exp(-1.0 / (0.01 * internalRate_));
  shared_.partLevelCoef_ = 1.0 - std::exp(-1.0 / (0.005 * internalRate_));
  shared_.accentCoef_ = shared_.partLevelCoef_;

  decimator_.design(std::max(0.01, 0.25 - std::min(0.45 * sr, 20000.0) / (2.0 * sr)));
  latency_ = decimator_.centre();

  // The decimator's output reads the newest 2 c + 1 internal samples; a cleared line holds +0.0.
  zeroWindow_ = 2 * latency_ + 1;
  zeroRun_ = zeroWindow_;
  silentSamples_ = 0;

  for (int32_t id = 0; id < kParamCount; ++id) params_[id] = paramTable[id].default_;
  lanesLoaded_ = false;
  bank_.reset(internalRate_, params_);
  renderPath_ = bestRenderPath();
  kernel_ = laneKernel(renderPath_);

  // Smoothed values start at their defaults.
  pairs_[pairOsc1Gain].set(params_[osc1Gain], false);
  pairs_[pairOsc2Gain].set(params_[osc2Gain], false);
  pairs_[pairOsc3Gain].set(params_[osc3Gain], false);
  pairs_[pairFineTune].set(params_[fineTune], false);
  pairs_[pairPitchBend].set(params_[pitchBend], false);
  pairs_[pairOutputGain].set(std::pow(10.0, params_[outputLevel] / 20.0), false);
  pairs_[pairCutoff].set(std::log2(params_[filterCutoff]), false);
  pairs_[pairResonance].set(params_[filterResonance], false);
  pairs_[pairEnvAmount].set(params_[filterEnvAmount], false);
  pairs_[pairModDepth].set(std::min(1.0, params_[modDepth] + params_[joystickMod]), false);
  pairs_[pairJoystickCutoff].set(params_[joystickCutoff], false);
  applySideEffects(modDestination, params_[modDestination], false);
  modPhase_ = 0.0;
  shared_.modPitchSemitones_ = 0.0;
  shared_.modGain_ = 1.0;
  shared_.modFilterOctaves_ = 0.0;
  updateEnvelopes();
  pairsAtRest_ = false;
  quiet_ = false;
  prepared_ = true;
  return true;
}

bool SynthCore::useRenderPath(RenderPath path) {
  if (!renderPathAvailable(path)) return false;
  settleVoices();
  quiet_ = false;
  renderPath_ = path;
  kernel_ = laneKernel(path);
  return true;
}

VoiceBank& SynthCore::voicesForEdit() {
  settleVoices();
  quiet_ = false;
  return bank_;
}

void SynthCore::settleVoices() {
  if (!lanesLoaded_) return;
  lanes_.store(bank_.voices_);
  lanesLoaded_ = false;
}

void SynthCore::setParameter(int32_t id, double v, bool smooth) {
  if (!std::isfinite(v) || static_cast<uint32_t>(id) >= static_cast<uint32_t>(kParamCount)) return;
  const ParamInfo& row = paramTable[id];
  if (row.hidden_ != 0) return;
  v = std::clamp(v, row.min_, row.max_);
  if (row.stepped()) v = roundHalfAway(v);
  params_[id] = v;
  applySideEffects(id, v, smooth);
}

void SynthCore::applySideEffects(int32_t id, double v, bool smooth) {
  pairsAtRest_ = false;  // looked at again after the next smoothing step
  quiet_ = false;
  switch (id) {
    case osc1Shape:
    case osc2Shape:
    case osc3Shape: {
      const int o = id - osc1Shape;
      const int32_t shape = static_cast<int32_t>(v);
      for (Voice& voice : voicesForEdit().voices_) {
        Oscillator& osc = voice.osc_[o];
        osc.targetShape_ = shape;
        if (!smooth) {
          osc.shape_ = osc.previousShape_ = shape;
          osc.crossfade_ = 0;
        }
      }
      break;
    }
    case osc1Gain: pairs_[pairOsc1Gain].set(v, smooth); break;
    case osc2Gain: pairs_[pairOsc2Gain].set(v, smooth); break;
    case osc3Gain: pairs_[pairOsc3Gain].set(v, smooth); break;
    case fineTune: pairs_[pairFineTune].set(v, smooth); break;
    case ampAttack:
    case ampDecay:
    case ampSustain:
    case ampRelease:
    case filterAttack:
    case filterDecay:
    case filterSustain:
    case filterRelease: updateEnvelopes(); break;
    case outputLevel: pairs_[pairOutputGain].set(std::pow(10.0, v / 20.0), smooth); break;
    case pitchBend: pairs_[pairPitchBend].set(v, smooth); break;
    case filterCutoff: pairs_[pairCutoff].set(std::log2(v), smooth); break;
    case filterResonance: pairs_[pairResonance].set(v, smooth); break;
    case filterEnvAmount: pairs_[pairEnvAmount].set(v, smooth); break;
    case modDepth:
    case joystickMod: pairs_[pairModDepth].set(std::min(1.0, params_[modDepth] + params_[joystickMod]), smooth); break;
    case modDestination:
      pairs_[pairPitchWeight].set(v == 0.0 ? 1.0 : 0.0, smooth);
      pairs_[pairGainWeight].set(v == 1.0 ? 1.0 : 0.0, smooth);
      pairs_[pairFilterWeight].set(v == 2.0 ? 1.0 : 0.0, smooth);
      break;
    case joystickCutoff: pairs_[pairJoystickCutoff].set(v, smooth); break;
    default: break;  // read from params_ where used
  }
}

void SynthCore::updateEnvelopes() {
  for (Voice& voice : voicesForEdit().voices_) {
    voice.amp_.setTimes(params_[ampAttack], params_[ampDecay], params_[ampSustain], params_[ampRelease]);
    voice.filterEnv_.setTimes(params_[filterAttack], params_[filterDecay], params_[filterSustain],
                              params_[filterRelease]);
  }
}

void SynthCore::stepPairs() {
  bool moved = false;
  for (SmoothedValue& pair : pairs_) moved = pair.step(smoothing_) || moved;
  pairsAtRest_ = !moved;
}

ModulationStep SynthCore::advanceModulation() {
  // The triangle modulation oscillator: -1 at phase 0, +1 at phase 0.5.
  advanceModPhase(params_[modRate] / internalRate_);
  const double tri = 1.0 - 4.0 * std::abs(modPhase_ - 0.5);
  const double depth = pairs_[pairModDepth].current_;
  ModulationStep m;
  m.pitchSemitones_ = pairs_[pairPitchWeight].current_ * depth * 2.0 * tri;
  m.gain_ = 1.0 - 0.5 * pairs_[pairGainWeight].current_ * depth * (1.0 - tri);
  m.filterOctaves_ = pairs_[pairFilterWeight].current_ * depth * 2.0 * tri;
  return m;
}

double SynthCore::renderInternal() {
  const ModulationStep m = advanceModulation();
  shared_.modPitchSemitones_ = m.pitchSemitones_;
  shared_.modGain_ = m.gain_;
  shared_.modFilterOctaves_ = m.filterOctaves_;
  return renderVoicesReference();
}

double SynthCore::renderVoicesReference() {
  // The active voices' sources, their filters in step, then their amplifiers, summed in voice order.
  Voice* active[kVoiceCount];
  LadderFilter* filters[kVoiceCount];
  double mix[kVoiceCount], cutoff[kVoiceCount], feedback[kVoiceCount], filtered[kVoiceCount];
  int n = 0;
  for (Voice& voice : bank_.voices_) {
    if (voice.active_ == 0) continue;
    const Voice::FilterInput in = voice.renderSource(shared_);
    active[n] = &voice;
    filters[n] = &voice.filter_;
    mix[n] = in.mix_;
    cutoff[n] = in.cutoffHz_;
    feedback[n] = in.feedback_;
    ++n;
  }
  if (n == 0) return 0.0;
  LadderFilter::processVoices(filters, mix, cutoff, feedback, filtered, n);
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += active[j]->renderAmp(filtered[j], shared_);
  return sum;
}

void SynthCore::renderVoicesInLanes(double* sums) {
  // The modulation oscillator runs ahead of the voices, which do not feed it.
  ModulationStep steps[2] = {advanceModulation(), advanceModulation()};
  int done = 0;
  while (done < 2) {
    if (!lanesLoaded_) {
      lanes_.load(bank_.voices_, kVoiceCount);
      lanesLoaded_ = true;
    }
    const int n = lanes_.count_;
    if (n == 0) {
      for (; done < 2; ++done) sums[done] = 0.0;
      return;
    }
    const int rendered = kernel_->render(lanes_, shared_, steps + done, 2 - done);
    bool ended = false;
    for (int s = 0; s < rendered; ++s) {
      double sum = 0.0;
      for (int l = 0; l < n; ++l) sum += lanes_.out_[s][l];
      sums[done + s] = sum;
    }
    for (int l = 0; l < n; ++l) ended = ended || lanes_.active_[l] == 0.0;
    done += rendered;
    // A voice whose release ended leaves the lanes: the voices take the state, and the next
    // sample loads the ones still sounding.
    if (ended) settleVoices();
  }
}

void SynthCore::pushInternal(double x) {
  decimator_.push(x);
  zeroRun_ = std::bit_cast<uint64_t>(x) == 0 ? std::min(zeroRun_ + 1, zeroWindow_) : 0;
}

float SynthCore::renderSampleFully() {
  if (!prepared_) return 0.0f;
  if (skipAtRest_ && silent()) {
    quiet_ = true;  // until note handling or a parameter changes something
    return renderSample();
  }
  if (!(skipAtRest_ && pairsAtRest_)) stepPairs();
  shared_.oscGain_[0] = pairs_[pairOsc1Gain].current_;
  shared_.oscGain_[1] = pairs_[pairOsc2Gain].current_;
  shared_.oscGain_[2] = pairs_[pairOsc3Gain].current_;
  shared_.fineTuneSemitones_ = pairs_[pairFineTune].current_ / 100.0;
  shared_.pitchBendSemitones_ = pairs_[pairPitchBend].current_;
  shared_.cutoffLog2Hz_ = pairs_[pairCutoff].current_;
  shared_.resonance_ = pairs_[pairResonance].current_;
  shared_.envAmountSemitones_ = pairs_[pairEnvAmount].current_;
  shared_.joystickCutoff_ = pairs_[pairJoystickCutoff].current_;

  double y = 0.0;
  if (kernel_ == nullptr) {
    pushInternal(renderInternal());
    pushInternal(renderInternal());
    y = decimator_.output();
  } else {
    double sums[2];
    renderVoicesInLanes(sums);
    pushInternal(sums[0]);
    pushInternal(sums[1]);
    y = kernel_->decimate(decimator_.newest(), decimator_.taps().data(), static_cast<int>(decimator_.taps().size()),
                          latency_);
  }
  return static_cast<float>(y * outputScale_ * pairs_[pairOutputGain].current_);
}

}  // namespace vessin
