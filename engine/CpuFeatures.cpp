// CPUID and XGETBV reads behind cpuRunsAvx2 and cpuRunsAvx512.
#include "engine/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vessin {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// True when the processor and the operating system run the AVX2 build and, with avx512, the
// AVX-512 build too.
bool detect(bool avx512) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  constexpr unsigned kLeaf1 = bit_SSSE3 | bit_SSE4_1 | bit_SSE4_2 | bit_PCLMUL | bit_AES | bit_FMA | bit_OSXSAVE |
                              bit_AVX | bit_F16C;
  if ((c & kLeaf1) != kLeaf1) return false;
  // The operating system saves the SSE and AVX register state (XCR0 bits 1 and 2).
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  constexpr unsigned kLeaf7 = bit_AVX2 | bit_BMI | bit_BMI2;
  if ((b & kLeaf7) != kLeaf7) return false;
  if (!avx512) return true;
  // AVX-512 F, DQ, BW and VL, with the mask and upper register state saved (XCR0 bits 5 to 7).
  constexpr unsigned kLeaf7Avx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  return (b & kLeaf7Avx512) == kLeaf7Avx512 && (xcr0 & 0xE0u) == 0xE0u;
}
#else
bool detect(bool) { return false; }
#endif

}  // namespace

bool cpuRunsAvx2() {
  static const bool avx2 = detect(false);
  return avx2;
}

bool cpuRunsAvx512() {
  static const bool avx512 = detect(true);
  return avx512;
}

}  // namespace vessin
