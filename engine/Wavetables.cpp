// Construction of the band-limited tables: each shape's staircase Fourier series, cut to the
// harmonics that fit below the audio limit one semitone above the table's note.
#include "engine/Wavetables.h"

#include <algorithm>
#include <complex>
#include <numbers>

namespace vessin {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Amplitudes and phases (radians) of harmonics 1 to 12 of the two composite shapes.
constexpr double kComp1Amp[12] = {1, 0.5, 0.7, 0.25, 0.45, 0.15, 0.35, 0, 0.2, 0, 0.15, 0};
constexpr double kComp1Phase[12] = {0, 0.4, 1.1, 0.2, 2, 0.7, 1.5, 0, 0.9, 0, 2.4, 0};
constexpr double kComp2Amp[12] = {0.6, 0, 1, 0, 0.8, 0.4, 0, 0.5, 0, 0.3, 0, 0.25};
constexpr double kComp2Phase[12] = {0, 0, 0.6, 0, 1.9, 0.3, 0, 2.6, 0, 1.2, 0, 0.5};

double rawStep(int shape, int i) {
  const double b = (i + 0.5) / kWaveSteps;  // centre of the step
  switch (shape) {
    case 0:
    case 1: {
      const double* amp = shape == 0 ? kComp1Amp : kComp2Amp;
      const double* phase = shape == 0 ? kComp1Phase : kComp2Phase;
      double sum = 0.0;
      for (int h = 1; h <= 12; ++h) sum += amp[h - 1] * std::sin(2.0 * kPi * h * b + phase[h - 1]);
      return sum;
    }
    case 2: return i == 0 ? 1.0 : -1.0;
    case 3: return i <= 3 ? 1.0 : -1.0;
    case 4: return i <= 15 ? 1.0 : -1.0;
    case 5: return 2.0 * b - 1.0;
    case 6: return 1.0 - 4.0 * std::abs(b - 0.5);
    default: return std::sin(2.0 * kPi * i / kWaveSteps);  // from the step's start
  }
}

// The plain complex product, without the library's infinity and NaN recovery (the operands here
// are always finite).
Complex mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// In-place radix-2 transform with the positive exponent and no scaling:
// out[m] = sum over k of in[k] * e^(+2 pi i k m / n). twiddle[k] = e^(+2 pi i k / n), k < n / 2.
void inverseFft(std::vector<Complex>& data, const std::vector<Complex>& twiddle) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    const size_t stride = n / len;
    for (size_t start = 0; start < n; start += len) {
      for (size_t k = 0; k < half; ++k) {
        const Complex w = twiddle[k * stride];
        const Complex a = data[start + k];
        const Complex b = mul(data[start + k + half], w);
        data[start + k] = a + b;
        data[start + k + half] = a - b;
      }
    }
  }
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

}  // namespace

std::array<double, kWaveSteps> makeWaveShape(int shape) {
  std::array<double, kWaveSteps> v{};
  double a = 0.0;
  for (int i = 0; i < kWaveSteps; ++i) {
    v[i] = rawStep(shape, i);
    a = std::max(a, std::abs(v[i]));
  }
  double mean = 0.0;
  for (double& x : v) {
    const double q = std::clamp(std::round((x / a + 1.0) * 127.5), 0.0, 255.0);  // the 8-bit code
    x = q / 127.5 - 1.0;
    mean += x;
  }
  mean /= kWaveSteps;
  double peak = 0.0;
  for (double& x : v) {
    x -= mean;
    peak = std::max(peak, std::abs(x));
  }
  for (double& x : v) x /= peak;
  return v;
}

void buildWavetables(WavetableSet& set, double sampleRate) {
  const double limit = std::min(0.45 * sampleRate, 20000.0);
  std::vector<Wavetable> tables(kWavetableCount);
  float peak = 0.0f;

  // Twiddles of the largest transform; a smaller one takes every (8192 / n)-th.
  constexpr size_t kMaxLength = 8192;
  std::vector<Complex> twiddle(kMaxLength / 2);
  for (size_t k = 0; k < twiddle.size(); ++k) {
    const double angle = 2.0 * kPi * static_cast<double>(k) / kMaxLength;
    twiddle[k] = Complex(std::cos(angle), std::sin(angle));
  }
  std::vector<Complex> sub;
  std::vector<Complex> spectrum;

  for (int s = 0; s < kWaveShapeCount; ++s) {
    const std::array<double, kWaveSteps> v = makeWaveShape(s);
    Complex dft[kWaveSteps];
    for (int j = 0; j < kWaveSteps; ++j) {
      Complex sum = 0.0;
      for (int k = 0; k < kWaveSteps; ++k) sum += v[k] * std::polar(1.0, -2.0 * kPi * j * k / kWaveSteps);
      dft[j] = sum / static_cast<double>(kWaveSteps);
    }
    for (int n = 0; n < kNoteCount; ++n) {
      Wavetable& t = tables[static_cast<size_t>(s * kNoteCount + n)];
      const double f = 440.0 * std::exp2((n - 68) / 12.0);  // the next note up, so blending never aliases
      const int c = static_cast<int>(std::clamp(std::floor(limit / f), 0.0, static_cast<double>(kMaxHarmonics)));
      size_t length = 1024;
      while (length < static_cast<size_t>(16 * c)) length <<= 1;
      t.mask_ = static_cast<int32_t>(length - 1);
      t.harmonics_ = c;
      t.samples_.assign(length, 0.0f);
      if (c == 0) continue;  // above the limit: silent
      if (n > 0 && tables[static_cast<size_t>(s * kNoteCount + n - 1)].harmonics_ == c) {
        // Same harmonics, same length: the same table (all the low notes cut at 512 harmonics).
        t.samples_ = tables[static_cast<size_t>(s * kNoteCount + n - 1)].samples_;
        continue;
      }

      spectrum.assign(length, Complex(0.0, 0.0));
      for (int k = 1; k <= c; ++k) {
        // Each step is held for 1/32 of the period: the staircase's own series.
        const Complex g = mul(dft[k % kWaveSteps] * sinc(k / 32.0), std::polar(1.0, -kPi * k / 32.0));
        spectrum[static_cast<size_t>(k)] = g;
        spectrum[length - static_cast<size_t>(k)] = std::conj(g);
      }
      sub.resize(length / 2);
      const size_t stride = kMaxLength / length;
      for (size_t k = 0; k < sub.size(); ++k) sub[k] = twiddle[k * stride];
      inverseFft(spectrum, sub);
      for (size_t m = 0; m < length; ++m) {
        t.samples_[m] = static_cast<float>(spectrum[m].real());
        peak = std::max(peak, std::abs(t.samples_[m]));
      }
    }
  }
  set.tables_ = std::move(tables);
  set.peak_ = peak;
}

}  // namespace vessin
