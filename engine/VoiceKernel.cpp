// The lane kernel, compiled once per instruction set through the vector library's per-target
// inclusion (this file includes itself once per target): one internal sample of the loaded
// voices, as many voices per vector as the target holds, computed in the order Voice::render and
// LadderFilter::processVoices compute one voice. Apart from the transcendental functions, the
// tables' interpolation and the ladder's chain (which use fused multiply-adds where they say so)
// every operation is the reference's own (this file is built without contraction into fused
// multiply-adds), so envelopes, glides, crossfades and thresholds step exactly as there.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceKernel.cpp"
#include "engine/LaneTargets.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/CpuFeatures.h"
#include "engine/Envelope.h"
#include "engine/LaneGroup-inl.h"
#include "engine/VoiceKernel.h"
#include "engine/Wavetables.h"
#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"
#include "params/ParamTable.h"

HWY_BEFORE_NAMESPACE();
namespace vessin {
namespace HWY_NAMESPACE {
namespace {

using namespace lanes;  // NOLINT(google-build-using-namespace): the kernel is written in lane groups
constexpr size_t kCapacity = VoiceLanes::kCapacity;

// What every voice reads alike throughout a run (parameters change only between runs).
struct Common {
  double glideStep;  // semitones per internal sample
  double transpose;
  double octave[3];  // 12 x octave switch
  double keyboardInterval[2];
  double sequenceInterval[2];
  double chorus[2];  // added to oscillators 2 and 3
  double crossfadeLength;
  double rate;
  double keyTrackCoef;
  double accentCoef;
  double partLevelCoef;
  double noiseLevel;
  double keyboardLevel;
  double sequenceLevel;
};

Common commonValues(const VoiceShared& sh) {
  const double* p = sh.params_;
  Common k;
  k.rate = sh.internalRate_;
  k.glideStep = 12.0 / (std::max(0.0011, p[glideTime]) * k.rate);
  k.transpose = p[transpose];
  for (int o = 0; o < 3; ++o) k.octave[o] = 12.0 * p[osc1Octave + o];
  k.keyboardInterval[0] = p[osc2Interval];
  k.keyboardInterval[1] = p[osc3Interval];
  k.sequenceInterval[0] = p[seqOsc2Interval];
  k.sequenceInterval[1] = p[seqOsc3Interval];
  const int chorusIndex = static_cast<int>(p[chorus]);
  k.chorus[0] = sh.chorusDetuneSemitones_[chorusIndex];
  k.chorus[1] = sh.chorusLowerSemitones_[chorusIndex];
  k.crossfadeLength = sh.crossfadeLength_;
  k.keyTrackCoef = sh.keyTrackCoef_;
  k.accentCoef = sh.accentCoef_;
  k.partLevelCoef = sh.partLevelCoef_;
  k.noiseLevel = sh.noiseLevel_;
  k.keyboardLevel = p[keyboardLevel];
  k.sequenceLevel = p[sequenceLevel];
  return k;
}

// A note as a table and frequency index: clamped to 0..127, non-finite gives 0 (clampNote).
template <size_t K>
HWY_INLINE Group<K> clampNotes(const Group<K>& x) {
  const Group<K> clamped = select(x < 0.0, 0.0, select(x > 127.0, 127.0, x));
  return select(isFinite(x), clamped, 0.0);
}

// 440 x 2^((note - 69) / 12) (noteToHz).
template <size_t K>
HWY_INLINE Group<K> notesToHz(const Group<K>& note) {
  return 440.0 * exp2((note - 69.0) / 12.0);
}

// The tables lanes read in one slot: when a lane's key (shape * 128 + note) changed, every lane
// of the group looks its table up again (the spare lanes too, so that each lane points at a table).
template <size_t K>
HWY_INLINE void lookUpTables(VoiceLanes::TableLanes& slot, const WavetableSet& tables, const Group<K>& key, size_t c) {
  if (!any(differs(key, load<K>(slot.key_ + c)))) return;
  store(key, slot.key_ + c);
  for (size_t l = c; l < c + K * vectorLanes(); ++l) {
    const int k = static_cast<int>(slot.key_[l]);
    const Wavetable& t = tables.table(k / kNoteCount, k % kNoteCount);
    slot.length_[l] = static_cast<double>(t.mask_ + 1);
    slot.samples_[l] = t.samples_;
  }
}

// The four samples around the read positions of one vector of lanes (lanes c .. c +
// vectorLanes() - 1), starting at sample starts[l] - 1 of each lane's table, as doubles: each
// lane's four samples come in one load (the tables repeat their ends, so no read wraps) that
// widens them to doubles, and the rows turn into one vector per tap.
HWY_INLINE void taps(const VoiceLanes::TableLanes& slot, size_t c, const int32_t* starts, V& ym1, V& y0, V& y1, V& y2) {
  const D d;
  const hn::Rebind<float, D> df;
  constexpr size_t kLanes = hn::MaxLanes(D());
  const float* rows[kLanes];
  for (size_t l = 0; l < kLanes; ++l) rows[l] = slot.samples_[c + l] + starts[l] - 1;
#if HWY_TARGET != HWY_SCALAR  // the single-lane build has no shuffles
  if constexpr (kLanes == 4) {
    const V r0 = hn::PromoteTo(d, hn::LoadU(df, rows[0]));
    const V r1 = hn::PromoteTo(d, hn::LoadU(df, rows[1]));
    const V r2 = hn::PromoteTo(d, hn::LoadU(df, rows[2]));
    const V r3 = hn::PromoteTo(d, hn::LoadU(df, rows[3]));
    const V even01 = hn::InterleaveLower(d, r0, r1);  // r0[0] r1[0] | r0[2] r1[2]
    const V odd01 = hn::InterleaveUpper(d, r0, r1);   // r0[1] r1[1] | r0[3] r1[3]
    const V even23 = hn::InterleaveLower(d, r2, r3);
    const V odd23 = hn::InterleaveUpper(d, r2, r3);
    ym1 = hn::ConcatLowerLower(d, even23, even01);
    y0 = hn::ConcatLowerLower(d, odd23, odd01);
    y1 = hn::ConcatUpperUpper(d, even23, even01);
    y2 = hn::ConcatUpperUpper(d, odd23, odd01);
    return;
  }
#endif
#if HWY_TARGET == HWY_AVX3
  if constexpr (kLanes == 8) {
    // Rows l and l + 4 side by side in one vector of eight floats; within each half, the rows
    // turn into columns with two rounds of interleaves (32-bit, then 64-bit), as for four lanes.
    const hn::CappedTag<float, 4> dq;
    const hn::Twice<decltype(dq)> df8;
    const hn::Repartition<double, decltype(df8)> dw;
    const auto pair = [&](size_t l) { return hn::Combine(df8, hn::LoadU(dq, rows[l + 4]), hn::LoadU(dq, rows[l])); };
    const auto a0 = pair(0), a1 = pair(1), a2 = pair(2), a3 = pair(3);
    const auto lower01 = hn::BitCast(dw, hn::InterleaveLower(df8, a0, a1));  // r0[0] r1[0] r0[1] r1[1]
    const auto upper01 = hn::BitCast(dw, hn::InterleaveUpper(df8, a0, a1));  // r0[2] r1[2] r0[3] r1[3]
    const auto lower23 = hn::BitCast(dw, hn::InterleaveLower(df8, a2, a3));
    const auto upper23 = hn::BitCast(dw, hn::InterleaveUpper(df8, a2, a3));
    ym1 = hn::PromoteTo(d, hn::BitCast(df8, hn::InterleaveLower(dw, lower01, lower23)));
    y0 = hn::PromoteTo(d, hn::BitCast(df8, hn::InterleaveUpper(dw, lower01, lower23)));
    y1 = hn::PromoteTo(d, hn::BitCast(df8, hn::InterleaveLower(dw, upper01, upper23)));
    y2 = hn::PromoteTo(d, hn::BitCast(df8, hn::InterleaveUpper(dw, upper01, upper23)));
    return;
  }
#endif
  {
    alignas(64) float columns[4][kLanes];
    for (size_t l = 0; l < kLanes; ++l) {
      for (size_t k = 0; k < 4; ++k) columns[k][l] = rows[l][k];
    }
    ym1 = hn::PromoteTo(d, hn::Load(df, columns[0]));
    y0 = hn::PromoteTo(d, hn::Load(df, columns[1]));
    y1 = hn::PromoteTo(d, hn::Load(df, columns[2]));
    y2 = hn::PromoteTo(d, hn::Load(df, columns[3]));
  }
}

// Where reads at the lanes' phases fall in tables of the lanes' lengths: each lane's sample
// below the position and the fraction past it.
template <size_t K>
struct ReadPosition {
  alignas(64) int32_t starts[K * hn::MaxLanes(D())];
  Group<K> t;
};
template <size_t K>
HWY_INLINE void readPosition(const Group<K>& phase, const double* length, ReadPosition<K>& p) {
  const hn::Rebind<int32_t, D> di32;
  const Group<K> position = phase * load<K>(length);
  const Group<K> whole = floor(position);  // the phase is never negative: the truncation
  p.t = position - whole;
  for (size_t k = 0; k < K; ++k) hn::Store(hn::DemoteTo(di32, whole.v[k]), di32, p.starts + k * vectorLanes());
}

// Catmull-Rom reads (readTable) of one slot's tables at a position.
template <size_t K>
HWY_INLINE Group<K> readAt(const VoiceLanes::TableLanes& slot, const ReadPosition<K>& p, size_t c) {
  Group<K> ym1, y0, y1, y2;
  for (size_t k = 0; k < K; ++k) {
    taps(slot, c + k * vectorLanes(), p.starts + k * vectorLanes(), ym1.v[k], y0.v[k], y1.v[k], y2.v[k]);
  }
  const Group<K>& t = p.t;
  // y0 + t / 2 (c1 + t (c2 + t c3)) with the cubic's coefficients c1 = y1 - y-1, c2 = 2 y-1 - 5 y0 +
  // 4 y1 - y2 and c3 = 3 (y0 - y1) + y2 - y-1, in fused multiply-adds.
  const Group<K> c1 = y1 - ym1;
  const Group<K> c2 = negMulAdd(splat<K>(5.0), y0, mulAdd(splat<K>(4.0), y1, mulSub(splat<K>(2.0), ym1, y2)));
  const Group<K> c3 = mulAdd(splat<K>(3.0), y0 - y1, y2 - ym1);
  return mulAdd(t * 0.5, mulAdd(t, mulAdd(t, c3, c2), c1), y0);
}

// Catmull-Rom reads of one slot's tables at the lanes' phases.
template <size_t K>
HWY_INLINE Group<K> readTables(const VoiceLanes::TableLanes& slot, const Group<K>& phase, size_t c) {
  ReadPosition<K> p;
  readPosition(phase, slot.length_ + c, p);
  return readAt(slot, p, c);
}

// The oscillators (Voice::render from the shape crossfade to the phase step, readWavetable for
// the reads) of oscillator lanes c .. c + K x vectorLanes() - 1 over a run, their state held from
// sample to sample. The tables, the blend between the notes below and above the pitch and the
// increment depend on the pitch and the shapes alone: they are chosen again only in a sample
// where one of these moved.
template <size_t K>
class OscillatorRun {
 public:
  OscillatorRun(VoiceLanes& L, const WavetableSet& tables, const Common& k, size_t c)
      : L_(L), tables_(tables), k_(k), c_(c) {
    const VoiceLanes::OscillatorLanes& osc = L.osc_;
    phase_ = load<K>(osc.phase_ + c);
    shape_ = load<K>(osc.shape_ + c);
    previousShape_ = load<K>(osc.previousShape_ + c);
    target_ = load<K>(osc.targetShape_ + c);
    fade_ = load<K>(osc.crossfade_ + c);
    cachedPitch_ = load<K>(osc.cachedPitch_ + c);
    increment_ = load<K>(osc.increment_ + c);
    frac_ = splat<K>(0.0);
    blend_ = frac_ > 0.0;
    shapesMove_ = any(differs(shape_, target_));  // the targets stay throughout a run
  }

  HWY_INLINE void sample(int t) {
    const Group<K> pitch = load<K>(L_.oscPitch_[t] + c_);
    bool choose = !chosen_;
    if (shapesMove_) {
      const Mask<K> begin = (fade_ == 0.0) && differs(shape_, target_);
      if (any(begin)) {
        previousShape_ = select(begin, shape_, previousShape_);
        shape_ = select(begin, target_, shape_);
        fade_ = select(begin, k_.crossfadeLength, fade_);
        shapesMove_ = any(differs(shape_, target_));
        choose = true;
      }
    }
    const Mask<K> retuned = differs(pitch, cachedPitch_);
    const bool moved = any(retuned);
    if (choose || moved) chooseTables(pitch);

    Group<K> s = read(0);
    const Mask<K> fading = fade_ > 0.0;
    if (any(fading)) {
      const Group<K> w = fade_ / k_.crossfadeLength;
      s = select(fading, s * (1.0 - w) + read(2) * w, s);
      fade_ = select(fading, fade_ - 1.0, fade_);
    }
    store(s, L_.oscOut_[t] + c_);

    if (moved) {
      increment_ = select(retuned, notesToHz(clampNotes(pitch)) / k_.rate, increment_);
      cachedPitch_ = pitch;
    }
    const Group<K> advanced = phase_ + increment_;
    phase_ = advanced - floor(advanced);
  }

  // Samples t .. end - 1 for as long as they are steady: no shape crossfade begins or runs and the
  // pitch stays in every lane, so that the tables, the blend and the increment stay chosen and
  // sample() would only read, store and step. Returns the first sample not taken.
  HWY_INLINE int steadySamples(int t, int end) {
    if (!chosen_ || shapesMove_ || any(fade_ > 0.0)) return t;
    if (!blends_) return steadyReads<false, false>(t, end);
    return sameLengths_[0] ? steadyReads<true, true>(t, end) : steadyReads<true, false>(t, end);
  }

  void save() {
    VoiceLanes::OscillatorLanes& osc = L_.osc_;
    store(phase_, osc.phase_ + c_);
    store(shape_, osc.shape_ + c_);
    store(previousShape_, osc.previousShape_ + c_);
    store(fade_, osc.crossfade_ + c_);
    store(cachedPitch_, osc.cachedPitch_ + c_);
    store(increment_, osc.increment_ + c_);
  }

 private:
  // The tables of the note below the pitch (slots 0 and 2: current and previous shape) and above
  // it (slots 1 and 3), as far as the reads need them, and the blend between them.
  void chooseTables(const Group<K>& pitch) {
    const Group<K> x = clampNotes(pitch);
    const Group<K> below = floor(x);
    const Group<K> i = select(below > 126.0, 126.0, below);
    frac_ = x - i;
    blend_ = frac_ > 0.0;
    blends_ = any(blend_);
    const Group<K> key = shape_ * static_cast<double>(kNoteCount) + i;
    lookUpTables(L_.tables_[0], tables_, key, c_);
    if (blends_) lookUpTables(L_.tables_[1], tables_, key + 1.0, c_);
    sameLengths_[0] = blends_ && sameLengths(0);
    sameLengths_[1] = false;
    if (any(fade_ > 0.0)) {
      const Group<K> previous = previousShape_ * static_cast<double>(kNoteCount) + i;
      lookUpTables(L_.tables_[2], tables_, previous, c_);
      if (blends_) lookUpTables(L_.tables_[3], tables_, previous + 1.0, c_);
      sameLengths_[1] = blends_ && sameLengths(2);
    }
    chosen_ = true;
  }

  // Whether every lane's tables in slots first and first + 1 are as long, so that one position
  // serves both reads.
  HWY_INLINE bool sameLengths(int first) const {
    return all(load<K>(L_.tables_[first].length_ + c_) == load<K>(L_.tables_[first + 1].length_ + c_));
  }

  template <bool kBlends, bool kSameLengths>
  HWY_INLINE int steadyReads(int t, int end) {
    for (; t < end; ++t) {
      if (any(differs(load<K>(L_.oscPitch_[t] + c_), cachedPitch_))) break;
      Group<K> s;
      if constexpr (!kBlends) {
        s = readTables(L_.tables_[0], phase_, c_);
      } else {
        s = blendReads<kSameLengths>(0);
      }
      store(s, L_.oscOut_[t] + c_);
      const Group<K> advanced = phase_ + increment_;
      phase_ = advanced - floor(advanced);
    }
    return t;
  }

  // The blended read of slots first and first + 1 at the phase, with one position for both where
  // their tables are as long.
  template <bool kSameLengths>
  HWY_INLINE Group<K> blendReads(int first) const {
    Group<K> value, above;
    if constexpr (kSameLengths) {
      ReadPosition<K> p;
      readPosition(phase_, L_.tables_[first].length_ + c_, p);
      value = readAt(L_.tables_[first], p, c_);
      above = readAt(L_.tables_[first + 1], p, c_);
    } else {
      value = readTables(L_.tables_[first], phase_, c_);
      above = readTables(L_.tables_[first + 1], phase_, c_);
    }
    return select(blend_, mulAdd(frac_, above - value, value), value);
  }

  // The read of slots first and first + 1 at the phase.
  HWY_INLINE Group<K> read(int first) const {
    if (!blends_) return readTables(L_.tables_[first], phase_, c_);
    return sameLengths_[first / 2] ? blendReads<true>(first) : blendReads<false>(first);
  }

  VoiceLanes& L_;
  const WavetableSet& tables_;
  const Common& k_;
  size_t c_;
  Group<K> phase_, shape_, previousShape_, target_, fade_, cachedPitch_, increment_;
  Group<K> frac_;
  Mask<K> blend_;
  bool blends_ = false;
  bool sameLengths_[2] = {false, false};  // slots 0 and 1, 2 and 3: one position for both reads
  bool shapesMove_;  // some lane's shape differs from its target
  bool chosen_ = false;
};

// The oscillators of one vector of oscillator lanes over samples first .. end - 1.
HWY_NOINLINE void oscillatorRun(VoiceLanes& L, const WavetableSet& tables, const Common& k, size_t c, int first,
                                int end) {
  OscillatorRun<1> run(L, tables, k, c);
  for (int t = first; t < end;) {
    run.sample(t);
    t = run.steadySamples(t + 1, end);
  }
  run.save();
}

// An envelope's decay step toward its sustain level, snapping when closer than Envelope::kDecaySnap.
template <size_t K>
HWY_INLINE Group<K> decayStep(const Group<K>& v, const Group<K>& sustain, const Group<K>& rate) {
  const Group<K> decayed = v + (sustain - v) * rate;
  return select(abs(sustain - decayed) < Envelope::kDecaySnap, sustain, decayed);
}

// An envelope's release step toward 0; the release ends where the result falls below
// Envelope::kReleaseEnd.
constexpr double kReleaseEnd = Envelope::kReleaseEnd;
template <size_t K>
HWY_INLINE Group<K> releaseStep(const Group<K>& v, const Group<K>& rate) {
  return v + (0.0 - v) * rate;
}

// True when no step of the envelope moves any lane: every lane idle, or in its decay exactly at
// its sustain level. The value then stays what one step gives (the sustain level, in its sign),
// which this stores.
template <size_t K>
HWY_INLINE bool settleEnvelope(VoiceLanes::EnvelopeLanes& e, size_t c) {
  const Group<K> v = load<K>(e.value_ + c);
  const Group<K> stage = load<K>(e.stage_ + c);
  const Group<K> sustain = load<K>(e.sustain_ + c);
  const Mask<K> sustained = (stage == 2.0) && (v == sustain);
  for (size_t k = 0; k < K; ++k) {
    if (!hn::AllTrue(D(), hn::Or(sustained.m[k], hn::Eq(stage.v[k], hn::Zero(D()))))) return false;
  }
  store(select(sustained, sustain, v), e.value_ + c);
  return true;
}

// An envelope over a run (Envelope::step in every lane, by each lane's stage), its value and
// stage in registers, stored once at the run's end. Only the stages some lane stands in at the
// run's start are stepped: within a run an attack can end in the decay and a release in idle,
// nothing else (a note on or off comes between runs). One at rest stays.
template <size_t K>
class EnvelopeRun {
 public:
  EnvelopeRun(VoiceLanes::EnvelopeLanes& e, size_t c) : e_(e), c_(c) {
    moves_ = !settleEnvelope<K>(e, c);
    value_ = load<K>(e.value_ + c);
    stage_ = load<K>(e.stage_ + c);
    attacks_ = moves_ && any(stage_ == 1.0);
    releases_ = moves_ && any(stage_ == 3.0);
    decays_ = moves_ && (attacks_ || any(stage_ == 2.0));
    onlyDecays_ = decays_ && all(stage_ == 2.0);
    sustain_ = load<K>(e.sustain_ + c);
    decay_ = load<K>(e.decay_ + c);
    attack_ = load<K>(e.attack_ + c);
    release_ = load<K>(e.release_ + c);
  }

  bool moves() const { return moves_; }
  const Group<K>& value() const { return value_; }

  HWY_INLINE void step() {
    if (!moves_) return;
    const Group<K> v = value_;
    if (onlyDecays_) {
      value_ = decayStep(v, sustain_, decay_);
      return;
    }
    const Group<K> stage = stage_;
    Group<K> next = v;
    if (attacks_) {
      const Group<K> attacked = v + (Envelope::kAttackTarget - v) * attack_;
      const Mask<K> attackDone = attacked >= 1.0;
      const Mask<K> inAttack = stage == 1.0;
      next = select(inAttack, select(attackDone, 1.0, attacked), next);
      stage_ = select(inAttack && attackDone, 2.0, stage_);
    }
    if (decays_) next = select(stage == 2.0, decayStep(v, sustain_, decay_), next);
    if (releases_) {
      const Group<K> released = releaseStep(v, release_);
      const Mask<K> releaseDone = released < kReleaseEnd;
      const Mask<K> inRelease = stage == 3.0;
      next = select(inRelease, select(releaseDone, 0.0, released), next);
      stage_ = select(inRelease && releaseDone, 0.0, stage_);
    }
    value_ = next;
  }

  HWY_INLINE void save() {
    if (!moves_) return;
    store(value_, e_.value_ + c_);
    store(stage_, e_.stage_ + c_);
  }

 private:
  VoiceLanes::EnvelopeLanes& e_;
  size_t c_;
  Group<K> value_, stage_, sustain_, decay_, attack_, release_;
  bool moves_, attacks_, decays_, releases_, onlyDecays_;
};

// value toward target by coef, snapping when closer than 1e-12; lanes already there stay.
template <size_t K>
HWY_INLINE Group<K> smoothToward(const Group<K>& value, const Group<K>& target, double coef) {
  const Group<K> next = value + (target - value) * coef;
  return select(differs(target, value), select(abs(target - next) < 1e-12, target, next), value);
}

// The key-tracking term in octaves for an oscillator 1 pitch (keyTrackFor in Voice.cpp).
template <size_t K>
HWY_NOINLINE Group<K> keyTrackFor(const Group<K>& pitch) {
  const Group<K> hz = notesToHz(clampNotes(pitch));
  const Group<K> n = 16.0 * select(hz > 0.0, hz, 0.0);
  const Group<K> k = n * 0.00011550000000000002 * (1.0 - exp(-0.5 / (3.3e-5 * n))) / 0.40559410801963985;
  return select(n > 0.0, k, 0.0);
}

// The noise term of every lane: one step of its 32-bit xorshift, scaled to the noise level.
template <size_t K>
HWY_INLINE Group<K> noise(VoiceLanes& L, size_t c, double level) {
  const D d;
  const hn::Rebind<uint32_t, D> du;
  const hn::Rebind<int32_t, D> di;
  Group<K> value;
  for (size_t k = 0; k < K; ++k) {
    uint32_t* p = L.noise_ + c + k * vectorLanes();
    auto state = hn::LoadU(du, p);
    state = hn::Xor(state, hn::ShiftLeft<13>(state));
    state = hn::Xor(state, hn::ShiftRight<17>(state));
    state = hn::Xor(state, hn::ShiftLeft<5>(state));
    hn::StoreU(state, du, p);
    value.v[k] = hn::PromoteTo(d, hn::BitCast(di, state));  // as signed: the top bit adds 2^32 back
  }
  value = select(value < 0.0, value + 4294967296.0, value);
  return (value * (1.0 / 2147483648.0) - 1.0) * level;
}

// Glide and the three oscillators' pitches (the start of Voice::render) of the voices in lanes
// c .. c + K x vectorLanes() - 1 over samples first .. end - 1, into the lanes' pitch_[t].
template <size_t K>
HWY_INLINE void pitchRun(VoiceLanes& L, size_t c, const Common& k, const RunInputs& in, int first, int end) {
  const Mask<K> keyboard = differs(load<K>(L.keyboard_ + c), 0.0);
  const Group<K> note = load<K>(L.note_ + c);
  const Group<K> tuning = load<K>(L.tuningSemitones_ + c);
  const Group<K> step = splat<K>(k.glideStep);
  Group<K> interval[2];
  for (int o = 1; o < 3; ++o) interval[o - 1] = select(keyboard, k.keyboardInterval[o - 1], k.sequenceInterval[o - 1]);
  Group<K> glided = load<K>(L.glidedPitch_ + c);
  for (int t = first; t < end; ++t) {
    // Glide at a constant rate of one octave per glide time.
    const Group<K> moved = glided + select(glided < note, step, -step);
    glided = select(differs(glided, note), select(abs(note - glided) <= step, note, moved), glided);
    const Group<K> base = glided + tuning + in.fineTuneSemitones_[t] + select(keyboard, in.pitchBendSemitones_[t], 0.0) +
                          k.transpose + in.modPitchSemitones_[t];
    store(base + k.octave[0], L.pitch_[t][0] + c);
    for (int o = 1; o < 3; ++o) store(base + k.octave[o] + interval[o - 1] + k.chorus[o - 1], L.pitch_[t][o] + c);
  }
  store(glided, L.glidedPitch_ + c);
}

// The part of Voice::render after the oscillators and before the filter, for internal sample t of
// a run and the voices in lanes c .. c + K x vectorLanes() - 1 (spare lanes repeat lane 0's
// voice): the oscillators' outputs (in oscillator lanes, for `voices` voices) by their gains,
// mixed into the lanes' filterIn_[t]; the filter pass (VoiceRun) does the rest, reading
// oscillator 1's pitch for the key tracking from the lanes' pitch_[t].
template <size_t K>
HWY_INLINE void mixOscillators(VoiceLanes& L, size_t c, const RunInputs& in, int t, size_t voices) {
  Group<K> mix = splat<K>(0.0);
  for (size_t o = 0; o < 3; ++o) mix = mix + load<K>(L.oscOut_[t] + o * voices + c) * in.oscGain_[o][t];
  store(mix * 0.25, L.filterIn_[t].mix_ + c);
}

// The ladder filters (LadderFilter::processVoices) of lanes c .. c + K x vectorLanes() - 1 over
// a run, one internal sample at a time: the input blocker, the feedback estimate and its
// saturation, four stages and the output high-pass. This chain of dependent operations limits
// the speed, so its sums fuse multiply-adds and a few formulas take equivalent forms with fewer
// steps in the chain (the sound stays within rounding of the reference):
// - the linear estimate (k A G^4 S + B) / (k A G^4 + 1) - S is (B - S) / (k A G^4 + 1);
// - with the saturation factor E = e / ((e + 2) a), a = |2.7 hp| and e = expm1(2 a) (tanh's own
//   formulation), the loop's second solve and the ladder's input h - k E A (y - S) become
//   h - k A e (B - S) / (e (k A G^4 + a) + 2 a): one division instead of three;
// - B - S, with the high-pass's last update S = S' + 2 dc (U - S') written out, is (1 - G) s4 +
//   (the part known before the last stage) - 2 dc U, so that the next sample's feedback starts
//   as soon as the last stage ends;
// - a stage's u - (G u + (1 - G) s) is (1 - G)(u - s), and -12 (d + 1) is u (-12 (1 - G)) +
//   12 (1 - G) s - 12, whose second part is known before u; with u = 7e-4 y^2 + y from the stage
//   before, it is (-12 (1 - G) 7e-4 y) y + y (-12 (1 - G)) + that part, without waiting for u;
// - 7e-4 y^2 + y is (7e-4 y) y + y.
template <size_t K>
class LadderRun {
 public:
  LadderRun(VoiceLanes& L, size_t c) : L_(L), c_(c) {
    for (int n = 0; n < 4; ++n) s_[n] = load<K>(L.filterStage_[n] + c);
    S_ = load<K>(L.dcState_ + c);
    h_ = load<K>(L.blocker_ + c);
    previous_ = load<K>(L.previousInput_ + c);
    dcGain_ = load<K>(L.dcGain_ + c);
    A_ = 1.0 - dcGain_;
    minusTwoDc_ = dcGain_ * -2.0;
    keptS_ = 1.0 + minusTwoDc_;
    pole_ = load<K>(L.blockerPole_ + c);
  }

  // The blocker on the sample's input x, the coefficients g = tan(pi fc / rate) and G = g / (1 +
  // g) of its cutoff and the ladder's input u1. chained: the run's sample before left its U and
  // its high-pass state before the update.
  HWY_INLINE void begin(const Group<K>& x, const Group<K>& g, const Group<K>& G, double feedback, bool chained) {
    h_ = mulAdd(pole_, h_, x - previous_);
    previous_ = x;
    g_ = g;
    oneMinusG_ = 1.0 - G;
    g12_ = g_ * (1.0 / 12.0);
    c12_ = oneMinusG_ * 12.0;
    minusC12_ = -c12_;
    squareC12_ = c12_ * -7e-4;
    const Group<K> g2 = G * G;
    const Group<K> G4 = g2 * g2;
    const Group<K> kA = A_ * feedback;
    const Group<K> kAG4 = kA * G4;
    const Group<K> scale = 1.0 / (kAG4 + 1.0);
    // The ladder's output predicted without feedback, less the output high-pass's state.
    const Group<K> early = mulAdd(G, s_[2], mulAdd(g2 * G, s_[0], g2 * s_[1]));
    const Group<K> BmS =
        chained ? mulAdd(minusTwoDc_, U_, mulAdd(oneMinusG_, s_[3], mulAdd(G4, h_, oneMinusG_ * early) - keptS_ * lastS_))
                : mulAdd(G4, h_, oneMinusG_ * (early + s_[3])) - S_;
    // The linear estimate of the high-passed feedback, then the loop saturated there.
    const Group<K> toHp = A_ * scale;
    const Group<K> pull = kA * BmS;
    // Without feedback there is nothing to saturate: no lane counts as large.
    const Mask<K> large = abs(BmS * toHp) > (feedback == 0.0 ? std::numeric_limits<double>::infinity() : 1e-9);
    if (!any(large)) {
      u_ = negMulAdd(pull, scale, h_);  // E = 1
    } else {
      const Group<K> twoA = abs(BmS * (toHp * 5.4));  // 2 |2.7 hp|
      const Group<K> a = twoA * 0.5;
      const Group<K> e = quickExpm1(twoA);
      const Mask<K> flat = a > 18.714973875;
      const Group<K> spread = kAG4 + a;
      Group<K> numerator = select(flat, pull, pull * e);
      Group<K> denominator = select(flat, spread, mulAdd(e, spread, twoA));
      numerator = select(large, numerator, pull);
      denominator = select(large, denominator, kAG4 + 1.0);
      u_ = h_ - numerator / denominator;
    }
    negF_ = mulAdd(u_, minusC12_, mulAdd(c12_, s_[0], splat<K>(-12.0)));
  }

  template <int n>
  HWY_INLINE void stage() {
    const Group<K> s = s_[n];
    const StageStep<K> step = stageStep(oneMinusG_ * (u_ - s), negF_, g_, g12_, s);
    const Group<K> y = step.y;
    s_[n] = y + step.v;
    u_ = mulAdd(7e-4 * y, y, y);  // the next stage's input; after stage 4 the shaped output U
    if constexpr (n < 3) negF_ = mulAdd(squareC12_ * y, y, mulAdd(y, minusC12_, mulAdd(c12_, s_[n + 1], splat<K>(-12.0))));
  }

  // U through the 3.736 Hz high-pass, times the amplifier's gain: the voices' samples.
  HWY_INLINE void finish(int t, const Group<K>& gain) {
    const Group<K> V = (u_ - S_) * dcGain_;
    store((u_ - (S_ + V)) * gain, L_.out_[t] + c_);
    U_ = u_;
    lastS_ = S_;
    S_ = mulAdd(splat<K>(2.0), V, S_);
  }

  HWY_INLINE void save() {
    for (int n = 0; n < 4; ++n) store(s_[n], L_.filterStage_[n] + c_);
    store(S_, L_.dcState_ + c_);
    store(h_, L_.blocker_ + c_);
    store(previous_, L_.previousInput_ + c_);
  }

 private:
  VoiceLanes& L_;
  size_t c_;
  Group<K> s_[4], S_, h_, previous_, dcGain_, A_, minusTwoDc_, keptS_, pole_;
  Group<K> g_, g12_, oneMinusG_, c12_, minusC12_, squareC12_, u_, negF_, U_, lastS_;
};

// The rest of Voice::render for lanes c .. c + K x vectorLanes() - 1 over a run, after the
// sources: key tracking, accent, both envelopes, the cutoff, noise, the ladder and the amplifier,
// in the reference's order per voice. None of the cutoff's, the input's or the amplifier's work
// waits for the ladder: a sample's ladder runs on what the sample before prepared, and the next
// sample's cutoff and input follow the ladder's first stage, its gain the last one, so that the
// processor finds them near the ladder's chain and runs them while the chain waits (they stay in
// order among themselves, as in the reference). What stands still for every lane
// over the whole run (the accent and part level at their targets, an envelope at rest) is found
// once, a cutoff base equal to the last one keeps its 2^base, and a frequency equal to the last
// one keeps its coefficients.
template <size_t K>
class VoiceRun {
 public:
  VoiceRun(VoiceLanes& L, size_t c, const Common& k, const RunInputs& in, const double* modFilterScale)
      : L_(L),
        c_(c),
        k_(k),
        in_(in),
        modFilterScale_(modFilterScale),
        filterEnv_(L.filterEnv_, c),
        amp_(L.amp_, c) {
    accent_ = load<K>(L.accent_ + c);
    accentTarget_ = load<K>(L.accentTarget_ + c);
    accentMoves_ = any(differs(accentTarget_, accent_));
    accentGain_ = load<K>(L.accentGain_ + c);
    cachedAccent_ = load<K>(L.cachedAccent_ + c);
    accentGainMoves_ = accentMoves_ || any(differs(accent_, cachedAccent_));
    level_ = load<K>(L.partLevel_ + c);
    levelTarget_ = select(differs(load<K>(L.keyboard_ + c), 0.0), k.keyboardLevel, k.sequenceLevel);
    levelMoves_ = any(differs(levelTarget_, level_));
    keyTrack_ = load<K>(L.keyTrackOctaves_ + c);
    cachedKeyPitch_ = load<K>(L.cachedKeyPitch_ + c);
    cachedKeyTrack_ = load<K>(L.cachedKeyTrack_ + c);
    keyTrackSet_ = all(load<K>(L.keyTrackSet_ + c) == 1.0);
    keyTrackMoves_ = !keyTrackSet_ || any(differs(cachedKeyTrack_, keyTrack_));
    baseVaries_ = !in.pairsStay_ || accentMoves_ || filterEnv_.moves();
    baseMoves_ = true;  // the run's first sample finds its base
    const Group<K> rate = load<K>(L.filterRate_ + c);
    top_ = 0.45 * rate;
    piOverRate_ = 3.141592653589793 / rate;
    base_ = splat<K>(std::numeric_limits<double>::quiet_NaN());  // no frequency yet
    fc_ = base_;  // no coefficients yet: the first sample computes them
    baseHz_ = splat<K>(0.0);
    g_ = baseHz_;
    G_ = baseHz_;
  }

  // Sample t of the run: the ladder and the output on what the sample before prepared (prepare(t)
  // for the run's first), and the next sample's cutoff, input and gain among the ladder's stages.
  HWY_INLINE void sample(int t, int end, bool chained, LadderRun<K>& ladder) {
    ladder.begin(x_, g_, G_, in_.feedback_[t], chained);
    ladder.template stage<0>();
    if (t + 1 < end) cutoffAndInput(t + 1);
    ladder.template stage<1>();
    ladder.template stage<2>();
    ladder.template stage<3>();
    const Group<K> gain = gain_;
    if (t + 1 < end) amplifier(t + 1);
    ladder.finish(t, gain);
  }

  HWY_INLINE void prepare(int t) {
    cutoffAndInput(t);
    amplifier(t);
  }

  HWY_INLINE void save() {
    filterEnv_.save();
    amp_.save();
    store(keyTrack_, L_.keyTrackOctaves_ + c_);
    store(splat<K>(1.0), L_.keyTrackSet_ + c_);
    store(cachedKeyPitch_, L_.cachedKeyPitch_ + c_);
    store(cachedKeyTrack_, L_.cachedKeyTrack_ + c_);
    store(accent_, L_.accent_ + c_);
    store(level_, L_.partLevel_ + c_);
    store(cachedAccent_, L_.cachedAccent_ + c_);
    store(accentGain_, L_.accentGain_ + c_);
    store(select(differs(load<K>(L_.amp_.stage_ + c_), 0.0), 1.0, 0.0), L_.active_ + c_);
  }

 private:
  // Key tracking, accent, the filter envelope and the cutoff's coefficients (g_, G_) of sample t,
  // and the ladder's input x_.
  HWY_INLINE void cutoffAndInput(int t) {
    // Key tracking follows oscillator 1's full pitch, smoothed over 10 ms after its first value.
    const Group<K> pitch = load<K>(L_.pitch_[t][0] + c_);
    const Mask<K> retuned = differs(pitch, cachedKeyPitch_);
    if (any(retuned)) {
      cachedKeyTrack_ = select(retuned, keyTrackFor(pitch), cachedKeyTrack_);
      cachedKeyPitch_ = select(retuned, pitch, cachedKeyPitch_);
      keyTrackMoves_ = true;
    }
    // A key tracking at its target stays there (x + (x - x) c is x), and so does the base while
    // neither it nor the smoothed values, the accent or the envelope move.
    if (keyTrackMoves_) {
      if (keyTrackSet_) {
        keyTrack_ = keyTrack_ + (cachedKeyTrack_ - keyTrack_) * k_.keyTrackCoef;
      } else {
        keyTrack_ = select(load<K>(L_.keyTrackSet_ + c_) == 0.0, cachedKeyTrack_,
                           keyTrack_ + (cachedKeyTrack_ - keyTrack_) * k_.keyTrackCoef);
        keyTrackSet_ = true;
      }
    }

    if (accentMoves_) accent_ = smoothToward(accent_, accentTarget_, k_.accentCoef);
    filterEnv_.step();
    // The cutoff in octaves above 1 Hz is this base plus the modulation's octaves, so that its
    // frequency is 2^base times the modulation's 2^octaves, taken once per run for all voices: a
    // base that stands still (no envelope, key tracking or accent moving) needs no 2^x.
    if (baseMoves_ || keyTrackMoves_) {
      baseMoves_ = baseVaries_;
      const Group<K> base = keyTrack_ + in_.cutoffOctaves_[t] +
                            (1.0 + 0.25 * accent_) * in_.envAmountSemitones_[t] * filterEnv_.value() / 12.0 + 0.5 * accent_;
      if (any(differs(base, base_))) {
        base_ = base;
        baseHz_ = exp2(base);
      }
    }
    const Group<K> hz = baseHz_ * modFilterScale_[t];
    x_ = load<K>(L_.filterIn_[t].mix_ + c_) + noise<K>(L_, c_, k_.noiseLevel);
    // What the filter needs of the cutoff, found again only where the frequency it reads moved (a
    // cutoff held at its top moves nothing).
    Group<K> fc = select(hz >= 5.0, hz, 5.0);  // also takes NaN to 5 Hz
    fc = select(fc > top_, top_, fc);
    if (any(differs(fc, fc_))) {
      fc_ = fc;
      tanAndRatio(fc * piOverRate_, g_, G_);
    }
  }

  // The amplifier's gain_ for sample t.
  HWY_INLINE void amplifier(int t) {
    amp_.step();
    if (levelMoves_) level_ = smoothToward(level_, levelTarget_, k_.partLevelCoef);
    if (accentGainMoves_) {
      const Mask<K> accentMoved = differs(accent_, cachedAccent_);
      if (any(accentMoved)) {
        accentGain_ = select(accentMoved, select(accent_ == 0.0, 1.0, pow10(3.0 * accent_ / 20.0)), accentGain_);
        cachedAccent_ = select(accentMoved, accent_, cachedAccent_);
      }
    }
    gain_ = 4.0 * amp_.value() * level_ * in_.modGain_[t] * accentGain_;
  }

  VoiceLanes& L_;
  size_t c_;
  const Common& k_;
  const RunInputs& in_;
  const double* modFilterScale_;
  EnvelopeRun<K> filterEnv_, amp_;
  Group<K> accent_, accentTarget_, accentGain_, cachedAccent_, level_, levelTarget_;
  Group<K> x_, gain_;  // the prepared sample's input and gain
  Group<K> keyTrack_, cachedKeyPitch_, cachedKeyTrack_, top_, piOverRate_, base_, baseHz_, fc_, g_, G_;
  bool accentMoves_, accentGainMoves_, levelMoves_, keyTrackSet_;
  bool keyTrackMoves_;  // some lane's key tracking is not yet at its target, or was retuned
  bool baseVaries_;     // the smoothed values, the accent or the filter envelope may move the base
  bool baseMoves_;      // the next sample computes its base
};

template <size_t K>
HWY_INLINE void filterRun(VoiceLanes& L, size_t c, const Common& k, const RunInputs& in, const double* modFilterScale,
                          int first, int count) {
  VoiceRun<K> run(L, c, k, in, modFilterScale);
  LadderRun<K> ladder(L, c);
  run.prepare(first);
  for (int t = first; t < first + count; ++t) run.sample(t, first + count, t > first, ladder);
  ladder.save();
  run.save();
}

// Samples until the first real lane's release ends, counting the sample where it ends, at most
// count (EnvelopeRun's release arithmetic).
template <size_t K>
HWY_INLINE int samplesUntilEnd(const VoiceLanes& L, size_t c, size_t real, int count) {
  alignas(64) double index[K * hn::MaxLanes(D())];
  for (size_t l = 0; l < K * hn::MaxLanes(D()); ++l) index[l] = static_cast<double>(l);
  const Mask<K> releasing = (load<K>(L.amp_.stage_ + c) == 3.0) && (load<K>(index) < static_cast<double>(real));
  if (!any(releasing)) return count;
  Group<K> v = load<K>(L.amp_.value_ + c);
  const Group<K> rate = load<K>(L.amp_.release_ + c);
  for (int t = 0; t < count; ++t) {
    v = releaseStep(v, rate);
    if (any(releasing && (v < kReleaseEnd))) return t + 1;
  }
  return count;
}

int render(VoiceLanes& lanes, const VoiceShared& shared, const RunInputs& in, int first, int count, double* sums) {
  const Common k = commonValues(shared);
  const size_t n = vectorLanes();
  const size_t voices = static_cast<size_t>(lanes.count_);
  // Over `lanes` lanes: groups of two vectors where more than one vector's worth remains.
  const auto each = [&](size_t lanesInUse, auto&& one, auto&& two) {
    for (size_t c = 0; c < lanesInUse;) {
      const size_t left = lanesInUse - c;
      if (left > n) {
        two(c, std::min(left, 2 * n));
        c += 2 * n;
      } else {
        one(c, left);
        c += n;
      }
    }
  };
  each(
      voices, [&](size_t c, size_t real) { count = samplesUntilEnd<1>(lanes, c, real, count); },
      [&](size_t c, size_t real) { count = samplesUntilEnd<2>(lanes, c, real, count); });
  const int end = first + count;
  each(
      voices, [&](size_t c, size_t) { pitchRun<1>(lanes, c, k, in, first, end); },
      [&](size_t c, size_t) { pitchRun<2>(lanes, c, k, in, first, end); });
  for (int t = first; t < end; ++t) {
    // Into oscillator lanes, a vector at a time: what a last vector's spare lanes leave in the next
    // oscillator's lanes is overwritten by that oscillator, or lies past the last one.
    for (size_t o = 0; o < 3; ++o) {
      for (size_t c = 0; c < voices; c += n) {
        hn::StoreU(hn::LoadU(D(), lanes.pitch_[t][o] + c), D(), lanes.oscPitch_[t] + o * voices + c);
      }
    }
  }
  // 2^x of the modulation's filter octaves, the cutoff's factor shared by every voice.
  constexpr size_t kMaxLanes = hn::MaxLanes(D());
  alignas(64) double modFilterScale[VoiceLanes::kRunSamples + kMaxLanes];
  for (int t = first; t < end; t += static_cast<int>(n)) {
    alignas(64) double octaves[kMaxLanes];
    for (size_t i = 0; i < kMaxLanes; ++i) octaves[i] = in.modFilterOctaves_[std::min(t + static_cast<int>(i), end - 1)];
    store(exp2(load<1>(octaves)), modFilterScale + t);
  }
  const WavetableSet& tables = *shared.tables_;
  // A vector at a time: the samples' reads overlap in the processor, and the state stays in registers.
  for (size_t c = 0; c < 3 * voices; c += n) oscillatorRun(lanes, tables, k, c, first, end);
  for (int t = first; t < end; ++t) {
    each(
        voices, [&](size_t c, size_t) { mixOscillators<1>(lanes, c, in, t, voices); },
        [&](size_t c, size_t) { mixOscillators<2>(lanes, c, in, t, voices); });
  }
  each(
      voices, [&](size_t c, size_t) { filterRun<1>(lanes, c, k, in, modFilterScale, first, count); },
      [&](size_t c, size_t) { filterRun<2>(lanes, c, k, in, modFilterScale, first, count); });
  for (int t = first; t < end; ++t) {
    double sum = 0.0;
    for (size_t l = 0; l < voices; ++l) sum += lanes.out_[t][l];
    sums[t] = sum;
  }
  return count;
}

double decimate(const double* seconds, const double* firsts, const double* taps, int count, int centre) {
  const D d;
  const size_t n = vectorLanes();
  V sum = hn::Zero(d);
  size_t i = 0;
  for (; i + n <= static_cast<size_t>(count); i += n) {
    sum = hn::Add(sum, hn::Mul(hn::LoadU(d, taps + i), hn::LoadU(d, seconds + i)));
  }
  double y = 0.5 * firsts[centre] + hn::GetLane(hn::SumOfLanes(d, sum));
  for (; i < static_cast<size_t>(count); ++i) y += taps[i] * seconds[i];
  return y;
}

}  // namespace

const LaneKernel kKernel = {&render, &decimate};

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace vessin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vessin {

bool renderPathAvailable(RenderPath path) {
  switch (path) {
    case RenderPath::reference:
    case RenderPath::lanesBaseline: return true;
    case RenderPath::lanesAvx2: return (HWY_TARGETS & HWY_AVX2) != 0 && cpuRunsAvx2();
    case RenderPath::lanesAvx512: return (HWY_TARGETS & HWY_AVX3) != 0 && cpuRunsAvx512();
  }
  return false;
}

RenderPath bestRenderPath() {
  // The baseline build holds one voice a vector (the vector library's only baseline target with
  // this compiler), which is slower than the reference code; without AVX2 the reference renders.
  if (renderPathAvailable(RenderPath::lanesAvx512)) return RenderPath::lanesAvx512;
  return renderPathAvailable(RenderPath::lanesAvx2) ? RenderPath::lanesAvx2 : RenderPath::reference;
}

const LaneKernel* laneKernel(RenderPath path) {
  if (!renderPathAvailable(path)) return nullptr;
  switch (path) {
    case RenderPath::lanesBaseline: return &HWY_STATIC_DISPATCH(kKernel);
#if HWY_TARGETS & HWY_AVX2
    case RenderPath::lanesAvx2: return &N_AVX2::kKernel;
#endif
#if HWY_TARGETS & HWY_AVX3
    case RenderPath::lanesAvx512: return &N_AVX3::kKernel;
#endif
    default: return nullptr;
  }
}

}  // namespace vessin
#endif  // HWY_ONCE
