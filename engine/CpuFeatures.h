// What the processor the engine runs on offers, read once with CPUID.
#pragma once

namespace vessin {

/// [any-thread] True when the processor and the operating system run the lane kernel's AVX2
/// build: AVX, AVX2, FMA, BMI1/2, F16C, SSE4.1/4.2, SSSE3, PCLMUL and AES, with the AVX
/// registers saved by the operating system.
bool cpuRunsAvx2();

/// [any-thread] True when the processor also runs the AVX-512 build: AVX-512 F, DQ, BW and VL,
/// with the mask and 512-bit register state saved by the operating system.
bool cpuRunsAvx512();

}  // namespace vessin
