// Construction of the band-limited tables: each shape's staircase Fourier series, cut to the
// harmonics that fit below the audio limit one semitone above the table's note.
#include "engine/Wavetables.h"

#include <algorithm>
#include <complex>
#include <cstring>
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

constexpr size_t kMaxLength = 8192;

// The twiddles e^(+2 pi i k / len), k < len / 2, of every stage of a transform of up to 8192
// points, each stage's run contiguous (stage len starts at len / 2 - 1), real and imaginary
// parts apart so that a stage's butterflies run as plain vector loops.
struct Twiddles {
  std::vector<double> re, im;
  Twiddles() : re(kMaxLength - 1), im(kMaxLength - 1) {
    for (size_t half = 1; half < kMaxLength; half <<= 1) {
      const size_t stride = kMaxLength / (2 * half);
      for (size_t k = 0; k < half; ++k) {
        const double angle = 2.0 * kPi * static_cast<double>(k * stride) / kMaxLength;
        re[half - 1 + k] = std::cos(angle);
        im[half - 1 + k] = std::sin(angle);
      }
    }
  }
};

size_t bitReverse(size_t k, int bits) {
  size_t r = 0;
  for (int b = 0; b < bits; ++b, k >>= 1) r = (r << 1) | (k & 1);
  return r;
}

// Two doubles side by side: one SSE2 register on any x86-64, so that the butterflies below run
// two at a time whatever the optimisation level. Its arithmetic is the scalar one, lane by lane.
typedef double Pair __attribute__((vector_size(16)));

Pair loadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// One stage of butterflies of span half (at least 2) over n points.
void butterflies(double* re, double* im, size_t n, size_t half, const double* wr, const double* wi) {
  for (size_t start = 0; start < n; start += 2 * half) {
    for (size_t k = start; k < start + half; k += 2) {
      const Pair xr = loadPair(re + k + half), xi = loadPair(im + k + half);
      const Pair cr = loadPair(wr + (k - start)), ci = loadPair(wi + (k - start));
      const Pair tr = xr * cr - xi * ci;
      const Pair ti = xr * ci + xi * cr;
      const Pair yr = loadPair(re + k), yi = loadPair(im + k);
      storePair(re + k, yr + tr);
      storePair(im + k, yi + ti);
      storePair(re + k + half, yr - tr);
      storePair(im + k + half, yi - ti);
    }
  }
}

// Radix-2 decimation-in-time transform with the positive exponent and no scaling, of n >= 8
// points given in bit-reversed order in (re, im): out[m] = the real part of the sum over k of
// bin_k e^(+2 pi i k m / n). Every butterfly is the textbook complex one, operation for
// operation, so the result is the same to the bit as an in-place complex transform's; only the
// last stage skips the imaginary parts nobody reads.
void inverseFftRealPart(double* re, double* im, size_t n, const Twiddles& tw, float* out) {
  // Span 1: the twiddle is 1.
  const double w1r = tw.re[0], w1i = tw.im[0];
  for (size_t k = 0; k < n; k += 2) {
    const double xr = re[k + 1], xi = im[k + 1];
    const double tr = xr * w1r - xi * w1i;
    const double ti = xr * w1i + xi * w1r;
    const double yr = re[k], yi = im[k];
    re[k] = yr + tr;
    im[k] = yi + ti;
    re[k + 1] = yr - tr;
    im[k + 1] = yi - ti;
  }
  size_t half = 2;
  for (; 2 * half < n; half <<= 1) butterflies(re, im, n, half, tw.re.data() + half - 1, tw.im.data() + half - 1);
  const double* wr = tw.re.data() + half - 1;
  const double* wi = tw.im.data() + half - 1;
  for (size_t k = 0; k < half; k += 2) {
    const Pair tr = loadPair(re + half + k) * loadPair(wr + k) - loadPair(im + half + k) * loadPair(wi + k);
    const Pair low = loadPair(re + k) + tr;
    const Pair high = loadPair(re + k) - tr;
    for (size_t j = 0; j < 2; ++j) {
      out[k + j] = static_cast<float>(low[j]);
      out[half + k + j] = static_cast<float>(high[j]);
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

  // Harmonic count and length of each note (the same for every shape); a note cut at the same
  // count as the one below it has the same table.
  int harmonics[kNoteCount];
  size_t lengths[kNoteCount];
  size_t offsets[kNoteCount];
  size_t shapeFloats = 0;
  for (int n = 0; n < kNoteCount; ++n) {
    const double f = 440.0 * std::exp2((n - 68) / 12.0);  // the next note up, so blending never aliases
    harmonics[n] = static_cast<int>(std::clamp(std::floor(limit / f), 0.0, static_cast<double>(kMaxHarmonics)));
    size_t length = 1024;
    while (length < static_cast<size_t>(16 * harmonics[n])) length <<= 1;
    lengths[n] = length;
    if (harmonics[n] > 0 && (n == 0 || harmonics[n - 1] != harmonics[n])) {
      offsets[n] = shapeFloats + kWrapBefore;
      shapeFloats += kWrapBefore + length + kWrapAfter;
    } else {
      offsets[n] = n > 0 && harmonics[n] > 0 ? offsets[n - 1] : 0;
    }
  }

  // Every silent table reads the first 1024 floats (zeros, with their wrap copies); each shape's
  // distinct tables follow.
  constexpr size_t kSilent = kWrapBefore + 1024 + kWrapAfter;
  WavetableSet built;
  built.storage_.assign(kSilent + kWaveShapeCount * shapeFloats, 0.0f);
  built.tables_.resize(kWavetableCount);
  float peak = 0.0f;

  const Twiddles twiddles;
  std::vector<double> re(kMaxLength), im(kMaxLength);
  Complex series[kMaxHarmonics + 1];
  for (int s = 0; s < kWaveShapeCount; ++s) {
    const std::array<double, kWaveSteps> v = makeWaveShape(s);
    Complex dft[kWaveSteps];
    for (int j = 0; j < kWaveSteps; ++j) {
      Complex sum = 0.0;
      for (int k = 0; k < kWaveSteps; ++k) sum += v[k] * std::polar(1.0, -2.0 * kPi * j * k / kWaveSteps);
      dft[j] = sum / static_cast<double>(kWaveSteps);
    }
    // Each step is held for 1/32 of the period: the staircase's own series, shared by every note.
    for (int k = 1; k <= kMaxHarmonics; ++k)
      series[k] = mul(dft[k % kWaveSteps] * sinc(k / 32.0), std::polar(1.0, -kPi * k / 32.0));

    float* shapeStorage = built.storage_.data() + kSilent + static_cast<size_t>(s) * shapeFloats;
    for (int n = 0; n < kNoteCount; ++n) {
      Wavetable& t = built.tables_[static_cast<size_t>(s * kNoteCount + n)];
      const int c = harmonics[n];
      const size_t length = lengths[n];
      t.mask_ = static_cast<int32_t>(length - 1);
      t.harmonics_ = c;
      if (c == 0) {  // above the limit: silent
        t.samples_ = built.storage_.data() + kWrapBefore;
        continue;
      }
      float* samples = shapeStorage + offsets[n];
      t.samples_ = samples;
      if (n > 0 && harmonics[n - 1] == c) continue;  // built for the note below

      // Bins k and length - k, placed straight at their bit-reversed positions.
      int bits = 0;
      while ((size_t{1} << bits) < length) ++bits;
      std::fill(re.begin(), re.begin() + static_cast<std::ptrdiff_t>(length), 0.0);
      std::fill(im.begin(), im.begin() + static_cast<std::ptrdiff_t>(length), 0.0);
      for (int k = 1; k <= c; ++k) {
        const size_t up = bitReverse(static_cast<size_t>(k), bits);
        const size_t down = bitReverse(length - static_cast<size_t>(k), bits);
        re[up] = series[k].real();
        im[up] = series[k].imag();
        re[down] = series[k].real();
        im[down] = -series[k].imag();
      }
      inverseFftRealPart(re.data(), im.data(), length, twiddles, samples);
      for (size_t m = 0; m < length; ++m) peak = std::max(peak, std::abs(samples[m]));
      samples[-1] = samples[length - 1];
      for (size_t m = 0; m < kWrapAfter; ++m) samples[length + m] = samples[m];
    }
  }
  built.peak_ = peak;
  set = std::move(built);
}

}  // namespace vessin
