// Small number helpers shared by the window's live displays: rounding halves away from zero into
// integers without undefined behaviour, and decimal texts that do not depend on the process locale.
// Pure functions: [any-thread].
#pragma once

#include <cstdint>
#include <string>

namespace vessin::ui {

/// x taken to the nearest whole number, halves away from zero, limited to the int64 range;
/// 0 for a NaN.
int64_t roundToInt64(double x);
/// The same, limited to the int32 range.
int32_t roundToInt32(double x);
/// x truncated toward zero and limited to lo..hi; lo for a NaN.
int64_t truncateClamped(double x, int64_t lo, int64_t hi);

/// x in fixed notation with this many decimals, as "%.*f" prints it in the "C" locale
/// ("nan" and "inf" for values that are not finite).
std::string fixedText(double x, int decimals);

}  // namespace vessin::ui
