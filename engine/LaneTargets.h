// The instruction sets the lane kernel is built for, for every file that includes the vector
// library per target (the kernel, the resonator cycle and the maths test): AVX-512 (eight
// doubles a vector), AVX2 and the baseline. Processors with SSSE3 or SSE4 but no AVX2 run the
// baseline; the library's second AVX-512 build (for the newer integer and bit instructions) would
// add nothing to double arithmetic. Include before hwy/foreach_target.h.
#pragma once

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3_DL)
#endif
// The library's debug assertions call into its shared object, which the modules do not link.
#ifndef HWY_IS_DEBUG_BUILD
#define HWY_IS_DEBUG_BUILD 0
#endif
