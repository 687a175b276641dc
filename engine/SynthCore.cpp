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
const double kLog2MaxCutoff = std::log2(20000.0);
const double kLog2JoystickSpan = std::log2(1000.0);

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

ModulationStep SynthCore::advanceModulation() { return advanceModulation(params_[modRate] / internalRate_); }

ModulationStep SynthCore::advanceModulation(double increment) {
  // The triangle modulation oscillator: -1 at phase 0, +1 at phase 0.5.
  modPhase_ = nextModPhase(modPhase_, increment);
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

void SynthCore::pushInternal(double x) {
  decimator_.push(x);
  zeroRun_ = std::bit_cast<uint64_t>(x) == 0 ? std::min(zeroRun_ + 1, zeroWindow_) : 0;
}

float SynthCore::renderSample() {
  if (!prepared_) return 0.0f;
  if (skipAtRest_ && (quiet_ || silent())) {
    // Nothing sounds and nothing moves: the decimator would read +0.0 throughout and give +0.0
    // (its window keeps only zeros, so the pushes can wait), the smoothing would stay and no
    // voice is rendered. Only the modulation phase runs on.
    quiet_ = true;  // until note handling or a parameter changes something
    float silence;
    renderQuiet(&silence, &silence, 1);
    return silence;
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
  pushInternal(renderInternal());
  pushInternal(renderInternal());
  return static_cast<float>(decimator_.output() * outputScale_ * pairs_[pairOutputGain].current_);
}

void SynthCore::renderSpan(float* left, float* right, int count) {
  if (kernel_ == nullptr) {
    for (int i = 0; i < count; ++i) left[i] = right[i] = renderSample();
    return;
  }
  for (int i = 0; i < count;) {
    if (skipAtRest_ && !quiet_ && silent()) quiet_ = true;  // until note handling or a parameter changes something
    if (quiet_) {
      renderQuiet(left + i, right + i, count - i);
      return;
    }
    // Rendering the whole run even where the engine falls silent within it gives the same
    // samples as stopping there: the shortcut only skips work.
    const int run = std::min(count - i, RunInputs::kSamples / 2);
    renderRun(left + i, right + i, run);
    i += run;
  }
}

void SynthCore::renderRun(float* left, float* right, int count) {
  // What the voices read alike, sample by sample: the smoothing steps once per output sample, the
  // modulation oscillator once per internal sample, neither depending on the voices. Parameters
  // change only between runs, and smoothing at rest changes nothing within one, so that then the
  // values derived from the pairs are taken once for the whole run.
  const bool pairsStay = skipAtRest_ && pairsAtRest_;
  runIn_.pairsStay_ = pairsStay;
  const double modIncrement = params_[modRate] / internalRate_;
  double fineTune = 0.0, bend = 0.0, cutoff = 0.0, feedback = 0.0, envAmount = 0.0;
  for (int k = 0; k < count; ++k) {
    if (!pairsStay) stepPairs();
    if (!pairsStay || k == 0) {
      fineTune = pairs_[pairFineTune].current_ / 100.0;
      bend = pairs_[pairPitchBend].current_;
      cutoff = std::min(kLog2MaxCutoff,
                        pairs_[pairCutoff].current_ + pairs_[pairJoystickCutoff].current_ * kLog2JoystickSpan);
      const double r = std::min(1.0, std::max(0.0, pairs_[pairResonance].current_));
      feedback = 4.0 * r / (1.0 + r) / 0.4736842105263158;  // 0 to 4.2222
      envAmount = pairs_[pairEnvAmount].current_;
    }
    runOutputGain_[k] = pairs_[pairOutputGain].current_;
    for (int t = 2 * k; t < 2 * k + 2; ++t) {
      for (int o = 0; o < 3; ++o) runIn_.oscGain_[o][t] = pairs_[pairOsc1Gain + o].current_;
      runIn_.fineTuneSemitones_[t] = fineTune;
      runIn_.pitchBendSemitones_[t] = bend;
      runIn_.cutoffOctaves_[t] = cutoff;
      runIn_.envAmountSemitones_[t] = envAmount;
      runIn_.feedback_[t] = feedback;
      const ModulationStep m = advanceModulation(modIncrement);
      runIn_.modPitchSemitones_[t] = m.pitchSemitones_;
      runIn_.modGain_[t] = m.gain_;
      runIn_.modFilterOctaves_[t] = m.filterOctaves_;
    }
  }
  const int total = 2 * count;
  for (int t = 0; t < total;) {
    if (!lanesLoaded_) {
      lanes_.load(bank_.voices_, kVoiceCount);
      lanesLoaded_ = true;
    }
    const int n = lanes_.count_;
    if (n == 0) {
      std::fill(runSums_ + t, runSums_ + total, 0.0);
      break;
    }
    t += kernel_->render(lanes_, shared_, runIn_, t, total - t, runSums_);
    // A voice whose release ended leaves the lanes: the voices take the state, and the next
    // sample loads the ones still sounding.
    bool ended = false;
    for (int l = 0; l < n; ++l) ended = ended || lanes_.active_[l] == 0.0;
    if (ended) settleVoices();
  }
  const double* taps = decimator_.taps().data();
  const int tapCount = static_cast<int>(decimator_.taps().size());
  const int firstCentre = decimator_.firstCentre();
  for (int k = 0; k < count; ++k) {
    pushInternal(runSums_[2 * k]);
    pushInternal(runSums_[2 * k + 1]);
    const double y =
        kernel_->decimate(decimator_.newestSeconds(), decimator_.newestFirsts(), taps, tapCount, firstCentre);
    left[k] = right[k] = static_cast<float>(y * outputScale_ * runOutputGain_[k]);
  }
}

void SynthCore::renderQuiet(float* left, float* right, int count) {
  const double increment = params_[modRate] / internalRate_;
  double phase = modPhase_;
  for (int k = 0; k < 2 * count; ++k) phase = nextModPhase(phase, increment);
  modPhase_ = phase;
  silentSamples_ += static_cast<uint64_t>(count);
  std::fill(left, left + count, 0.0f);
  std::fill(right, right + count, 0.0f);
}

}  // namespace vessin
