// The wavetable seam: the eight quantised shapes, the tables built for a rate, and the table read.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>

#include "engine/Wavetables.h"
#include "tests/engine/ReferenceWavetables.h"

namespace vessin {
namespace {

// Built once per rate for the whole program.
const WavetableSet& tablesAt(double rate) {
  static std::map<double, WavetableSet> sets;
  auto it = sets.find(rate);
  if (it == sets.end()) {
    it = sets.emplace(rate, WavetableSet{}).first;
    buildWavetables(it->second, rate);
  }
  return it->second;
}

const WavetableSet& tablesAt48k() { return tablesAt(48000.0); }

TEST(Wavetables, ShapesFollowTheirEightBitCodes) {
  // The 8-bit codes of steps 0..31 each shape must quantise to.
  const int codes[8][32] = {
      {255, 204, 170, 174, 193, 181, 143, 146, 160, 162, 200, 214, 176, 162, 126, 54,
       70, 145, 163, 129, 91, 92, 114, 89, 59, 60, 28, 5, 16, 14, 75, 210},
      {231, 148, 151, 165, 107, 143, 184, 135, 75, 74, 176, 255, 239, 185, 104, 90,
       92, 49, 110, 145, 69, 86, 150, 158, 137, 103, 103, 73, 22, 38, 91, 193},
      {255},
      {255, 255, 255, 255},
      {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
      {0, 8, 16, 25, 33, 41, 49, 58, 66, 74, 82, 90, 99, 107, 115, 123,
       132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255},
      {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255,
       255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0},
      {128, 152, 176, 198, 218, 234, 245, 253, 255, 253, 245, 234, 218, 198, 176, 152,
       128, 103, 79, 57, 37, 21, 10, 2, 0, 2, 10, 21, 37, 57, 79, 103},
  };
  for (int shape = 0; shape < 8; ++shape) {
    SCOPED_TRACE(shape);
    // Expected: code / 127.5 - 1, mean removed, largest magnitude 1.
    double expected[32];
    double mean = 0.0;
    for (int i = 0; i < 32; ++i) {
      expected[i] = codes[shape][i] / 127.5 - 1.0;
      mean += expected[i] / 32.0;
    }
    double peak = 0.0;
    for (double& e : expected) peak = std::max(peak, std::abs(e -= mean));
    const auto v = makeWaveShape(shape);
    double sum = 0.0;
    double largest = 0.0;
    for (int i = 0; i < 32; ++i) {
      EXPECT_NEAR(v[i], expected[i] / peak, 1e-12) << "step " << i;
      sum += v[i];
      largest = std::max(largest, std::abs(v[i]));
    }
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_EQ(largest, 1.0);
  }
  const auto pulse = makeWaveShape(2);  // 3% pulse
  EXPECT_NEAR(pulse[0], 1.0, 1e-15);
  for (int i = 1; i < 32; ++i) EXPECT_NEAR(pulse[i], -1.0 / 31.0, 1e-15);
}

TEST(Wavetables, HarmonicsAndLengthsFollowTheLimit) {
  struct Case {
    double rate;
    int note;
    int harmonics;
    int length;
  };
  // f = 440 * 2^((note - 68) / 12), the next note up; harmonics floor(limit / f), at most 512;
  // length the power of two at or above max(1024, 16 * harmonics).
  const Case cases[] = {
      {48000, 0, 512, 8192},    // 20000 / 8.66 Hz is far above 512
      {48000, 60, 72, 2048},    // 20000 / 277.18 Hz = 72.2; 16 * 72 = 1152
      {48000, 127, 1, 1024},    // 20000 / 13289.75 Hz
      {48000, 69, 42, 1024},    // 20000 / 466.16 Hz = 42.9
      {44100, 60, 71, 2048},    // limit 19845 Hz: 19845 / 277.18 = 71.6
      {44100, 127, 1, 1024},
      {22050, 115, 1, 1024},    // limit 9922.5 Hz; next note 116 is 6644.9 Hz
      {22050, 121, 1, 1024},    // next note 122 at 9397.3 Hz still fits
      {22050, 122, 0, 1024},    // next note 123 at 9956.1 Hz lies above the limit: silent
      {22050, 127, 0, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz note " << c.note);
    const WavetableSet* set = &tablesAt(c.rate);
    const double f = 440.0 * std::exp2((c.note - 68) / 12.0);
    const int expected = std::min(512, static_cast<int>(std::floor(std::min(0.45 * c.rate, 20000.0) / f)));
    const Wavetable& t = set->table(0, c.note);
    EXPECT_EQ(t.harmonics_, expected);
    EXPECT_EQ(t.harmonics_, c.harmonics);
    EXPECT_EQ(t.length(), c.length);
    EXPECT_EQ(t.mask_, c.length - 1);
    if (t.harmonics_ == 0) {
      for (int m = 0; m < t.length(); ++m) ASSERT_EQ(t.samples_[m], 0.0f);
    }
  }
}

TEST(Wavetables, BuildMatchesTheComplexTransformToTheBit) {
  // 22,050 Hz has silent tables; 44,100 and 48,000 Hz cut at different harmonic counts.
  for (double rate : {22050.0, 44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    const WavetableSet& set = tablesAt(rate);
    const test::ReferenceTables reference = test::buildReferenceTables(rate);
    ASSERT_TRUE(set.ready());
    for (int i = 0; i < kWavetableCount; ++i) {
      const Wavetable& t = set.tables_[static_cast<size_t>(i)];
      const std::vector<float>& r = reference.samples[static_cast<size_t>(i)];
      ASSERT_EQ(t.harmonics_, reference.harmonics[static_cast<size_t>(i)]) << "table " << i;
      ASSERT_EQ(static_cast<size_t>(t.length()), r.size()) << "table " << i;
      ASSERT_EQ(std::memcmp(t.samples_, r.data(), r.size() * sizeof(float)), 0) << "table " << i;
    }
    EXPECT_EQ(set.peak_, reference.peak);
  }
}

TEST(Wavetables, EveryTableRepeatsItsEndsAroundIt) {
  // The lane kernel reads four neighbouring samples without wrapping; silent tables included.
  for (double rate : {22050.0, 48000.0}) {
    SCOPED_TRACE(rate);
    const WavetableSet& set = tablesAt(rate);
    for (int i = 0; i < kWavetableCount; ++i) {
      const Wavetable& t = set.tables_[static_cast<size_t>(i)];
      ASSERT_EQ(t.samples_[-1], t.samples_[t.mask_]) << "table " << i;
      for (int m = 0; m < static_cast<int>(kWrapAfter); ++m) {
        ASSERT_EQ(t.samples_[t.mask_ + 1 + m], t.samples_[m]) << "table " << i << " sample " << m;
      }
    }
  }
}

TEST(Wavetables, PeakIsTheSquareWavesFundamental) {
  // The largest sample of all tables: the 50% pulse's lone fundamental at 4/pi.
  EXPECT_NEAR(tablesAt48k().peak_, 4.0 / std::numbers::pi, 2e-6);
}

TEST(Wavetables, TableIsTheStaircaseFourierSeries) {
  // Sum the series directly at a few samples of one table and compare with the built table.
  const int shape = 0;
  const int note = 60;
  const auto v = makeWaveShape(shape);
  const Wavetable& t = tablesAt48k().table(shape, note);
  const double pi = std::numbers::pi;
  const int length = t.mask_ + 1;
  for (int m : {0, 1, 517, length - 1}) {
    double sample = 0.0;
    for (int k = 1; k <= t.harmonics_; ++k) {
      std::complex<double> x = 0.0;
      for (int j = 0; j < 32; ++j) x += v[j] * std::polar(1.0, -2.0 * pi * (k % 32) * j / 32.0);
      x /= 32.0;
      const double sinc = std::sin(pi * k / 32.0) / (pi * k / 32.0);
      const std::complex<double> g = x * sinc * std::polar(1.0, -pi * k / 32.0);
      sample += 2.0 * (g * std::polar(1.0, 2.0 * pi * k * m / length)).real();
    }
    EXPECT_NEAR(t.samples_[static_cast<size_t>(m)], sample, 1e-6) << "sample " << m;
  }
}

TEST(Wavetables, ReadBlendsNotesAndClampsThem) {
  const WavetableSet& set = tablesAt48k();
  const double phase = 0.3141;
  const double n60 = readWavetable(set, 5, 60.0, phase);
  const double n61 = readWavetable(set, 5, 61.0, phase);
  EXPECT_NEAR(readWavetable(set, 5, 60.5, phase), 0.5 * (n60 + n61), 1e-15);
  EXPECT_EQ(readWavetable(set, 5, -3.0, phase), readWavetable(set, 5, 0.0, phase));
  EXPECT_EQ(readWavetable(set, 5, 200.0, phase), readWavetable(set, 5, 127.0, phase));
  EXPECT_EQ(readTable(set.table(5, 127), phase), readWavetable(set, 5, 127.0, phase));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(readWavetable(set, 5, bad, phase), readWavetable(set, 5, 0.0, phase));
  }
}

TEST(Wavetables, CubicReadWrapsAtTheEnd) {
  std::vector<float> samples(1024);
  for (int i = 0; i < 1024; ++i) samples[static_cast<size_t>(i)] = static_cast<float>(i % 7) - 3.0f;
  Wavetable t;
  t.samples_ = samples.data();
  t.mask_ = 1023;
  // Phase 0.999: position 1022.976, samples 1021, 1022, 1023 and 0.
  const double pos = 0.999 * 1024.0;
  const double f = pos - 1022.0;
  const double ym1 = t.samples_[1021], y0 = t.samples_[1022], y1 = t.samples_[1023], y2 = t.samples_[0];
  const double expected =
      y0 + 0.5 * f * (y1 - ym1 + f * (2.0 * ym1 - 5.0 * y0 + 4.0 * y1 - y2 + f * (3.0 * (y0 - y1) + y2 - ym1)));
  EXPECT_DOUBLE_EQ(readTable(t, 0.999), expected);
  // On a sample the read returns that sample.
  EXPECT_EQ(readTable(t, 5.0 / 1024.0), t.samples_[5]);
}

TEST(Wavetables, NoteToHz) {
  EXPECT_DOUBLE_EQ(noteToHz(69.0), 440.0);
  EXPECT_NEAR(noteToHz(60.0), 261.6255653005986, 1e-9);
  EXPECT_DOUBLE_EQ(noteToHz(81.0), 880.0);
}

}  // namespace
}  // namespace vessin
