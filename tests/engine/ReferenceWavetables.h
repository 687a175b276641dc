// The table build as first written, kept as the reference the fast build must match to the bit:
// every table transformed on its own by an in-place complex radix-2 FFT over std::complex.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/Wavetables.h"

namespace vessin::test {

// Entry i of both vectors describes the same table. Tables differ in length, from 1024 to 8192
// samples, so a reader must take the size from each inner vector.
struct ReferenceTables {
  std::vector<std::vector<float>> samples;  // shape * 128 + note
  std::vector<int> harmonics;
  float peak = 0.0f;
};

inline ReferenceTables buildReferenceTables(double sampleRate) {
  using Complex = std::complex<double>;
  constexpr double pi = std::numbers::pi;
  // The product is spelled out because a match to the bit depends on the exact order of
  // operations; the library's operator may treat NaN and infinity on a path of its own.
  auto mul = [](Complex a, Complex b) {
    return Complex{a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
  };
  // Needs a power-of-two length n and n / 2 twiddles exp(+2 pi i k / n). Nothing divides by n: the
  // input holds Fourier coefficients, so the plain sum is already the sample.
  auto inverseFft = [&](std::vector<Complex>& data, const std::vector<Complex>& twiddle) {
    const size_t n = data.size();
    // j counts in bit-reversed order by carrying from the top bit down: for n = 8, i = 1, 2, 3
    // gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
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
  };
  auto sinc = [&](double x) { return x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x); };

  ReferenceTables out;
  out.samples.resize(kWavetableCount);
  out.harmonics.resize(kWavetableCount);
  const double limit = std::min(0.45 * sampleRate, 20000.0);
  constexpr size_t kMaxLength = 8192;
  std::vector<Complex> twiddle(kMaxLength / 2);
  for (size_t k = 0; k < twiddle.size(); ++k) {
    const double angle = 2.0 * pi * static_cast<double>(k) / kMaxLength;
    twiddle[k] = Complex(std::cos(angle), std::sin(angle));
  }
  std::vector<Complex> sub, spectrum;
  for (int s = 0; s < kWaveShapeCount; ++s) {
    const auto v = makeWaveShape(s);
    Complex dft[kWaveSteps];
    for (int j = 0; j < kWaveSteps; ++j) {
      Complex sum = 0.0;
      for (int k = 0; k < kWaveSteps; ++k) sum += v[k] * std::polar(1.0, -2.0 * pi * j * k / kWaveSteps);
      dft[j] = sum / static_cast<double>(kWaveSteps);
    }
    for (int n = 0; n < kNoteCount; ++n) {
      const size_t index = static_cast<size_t>(s * kNoteCount + n);
      // The count is taken at the next note up, so a table blended towards that note still keeps
      // its harmonics under the limit.
      const double f = 440.0 * std::exp2((n - 68) / 12.0);
      const int c = static_cast<int>(std::clamp(std::floor(limit / f), 0.0, double{kMaxHarmonics}));
      size_t length = 1024;
      while (length < static_cast<size_t>(16 * c)) length <<= 1;
      out.harmonics[index] = c;
      std::vector<float>& t = out.samples[index];
      t.assign(length, 0.0f);
      if (c == 0) continue;
      spectrum.assign(length, Complex(0.0, 0.0));
      for (int k = 1; k <= c; ++k) {
        // Bins repeat every 32 harmonics; the sinc and the half-step delay turn the 32 points into
        // held steps.
        const Complex g = mul(dft[k % kWaveSteps] * sinc(k / 32.0), std::polar(1.0, -pi * k / 32.0));
        spectrum[static_cast<size_t>(k)] = g;
        // The mirrored conjugate makes the output real. As k is at most length / 16, the halves
        // never meet.
        spectrum[length - static_cast<size_t>(k)] = std::conj(g);
      }
      sub.resize(length / 2);
      // A 2048-sample table takes every fourth twiddle.
      for (size_t k = 0; k < sub.size(); ++k) sub[k] = twiddle[k * (kMaxLength / length)];
      inverseFft(spectrum, sub);
      for (size_t m = 0; m < length; ++m) {
        t[m] = static_cast<float>(spectrum[m].real());
        out.peak = std::max(out.peak, std::abs(t[m]));
      }
    }
  }
  return out;
}

}  // namespace vessin::test
