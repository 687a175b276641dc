// Band-limited wavetables: the eight 32-step, 8-bit wave shapes, one table per shape and MIDI
// note built for the host rate, and the cubic table read the oscillators use. A built set is
// immutable; the engines of a process share one per rate (WavetableCache.h).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vessin {

inline constexpr int kWaveShapeCount = 8;
inline constexpr int kWaveSteps = 32;
inline constexpr int kNoteCount = 128;
inline constexpr int kWavetableCount = kWaveShapeCount * kNoteCount;
inline constexpr int kMaxHarmonics = 512;
/// The samples a built table repeats around its ends: samples_[-1] is the last sample and
/// samples_[mask_ + 1 .. mask_ + 3] the first three, so that four neighbouring samples from
/// any position read without wrapping.
inline constexpr size_t kWrapBefore = 1;
inline constexpr size_t kWrapAfter = 3;

/// One band-limited table: a power-of-two number of samples (1024 to 8192), held by its set.
struct Wavetable {
  const float* samples_ = nullptr;  ///< mask_ + 1 samples (with the wrap copies in a built set)
  int32_t mask_ = 0;                ///< length - 1
  int32_t harmonics_ = 0;           ///< harmonics in the table, 0 to 512

  /// [any-thread] Number of samples.
  int32_t length() const { return mask_ + 1; }
};

/// All 1024 tables, indexed shape * 128 + note, and the largest absolute sample over all of them.
/// Tables with the same content (notes cut at the same harmonic count, silent tables) share their
/// samples, which live in storage_; a set therefore moves but never copies.
struct WavetableSet {
  std::vector<Wavetable> tables_;
  std::vector<float> storage_;
  float peak_ = 0.0f;

  WavetableSet() = default;
  WavetableSet(WavetableSet&&) = default;
  WavetableSet& operator=(WavetableSet&&) = default;
  WavetableSet(const WavetableSet&) = delete;
  WavetableSet& operator=(const WavetableSet&) = delete;

  /// [any-thread] True once buildWavetables has filled the set.
  bool ready() const { return tables_.size() == static_cast<size_t>(kWavetableCount); }
  /// [any-thread] The table of a shape (0..7) and note (0..127).
  const Wavetable& table(int shape, int note) const { return tables_[static_cast<size_t>(shape * kNoteCount + note)]; }
};

/// [any-thread] 440 * 2^((note - 69) / 12).
inline double noteToHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

/// [any-thread] A note usable as a table and frequency index: clamped to 0..127, non-finite gives 0.
inline double clampNote(double note) {
  if (!std::isfinite(note)) return 0.0;
  return note < 0.0 ? 0.0 : (note > 127.0 ? 127.0 : note);
}

/// [any-thread] The normalised 32-step staircase of a shape (0..7): 8-bit quantised, mean 0, peak 1.
std::array<double, kWaveSteps> makeWaveShape(int shape);

/// [main-thread] Builds every table and the peak for the sample rate, replacing what set held.
/// Allocates; engines take their sets from acquireWavetables (WavetableCache.h) instead.
void buildWavetables(WavetableSet& set, double sampleRate);

/// [audio-thread] Catmull-Rom read of one table at phase 0 <= p < 1.
inline double readTable(const Wavetable& t, double phase) {
  const float* s = t.samples_;
  const int32_t mask = t.mask_;
  const double position = phase * static_cast<double>(mask + 1);
  const int32_t j = static_cast<int32_t>(position);
  const double f = position - j;
  const double ym1 = s[(j - 1) & mask];
  const double y0 = s[j & mask];
  const double y1 = s[(j + 1) & mask];
  const double y2 = s[(j + 2) & mask];
  return y0 + 0.5 * f * (y1 - ym1 + f * (2.0 * ym1 - 5.0 * y0 + 4.0 * y1 - y2 + f * (3.0 * (y0 - y1) + y2 - ym1)));
}

/// [audio-thread] The oscillator read: note x (any value; clamped, non-finite reads note 0) blends
/// the tables of the two neighbouring notes by the fractional note. No allocation.
inline double readWavetable(const WavetableSet& set, int shape, double note, double phase) {
  const double x = clampNote(note);
  int i = static_cast<int>(x);
  if (i > 126) i = 126;
  const double frac = x - i;
  const Wavetable* row = &set.tables_[static_cast<size_t>(shape * kNoteCount)];
  const double value = readTable(row[i], phase);
  if (frac > 0.0) return value + frac * (readTable(row[i + 1], phase) - value);
  return value;
}

}  // namespace vessin
