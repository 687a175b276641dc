// Rounding and locale-independent number texts for the live displays.
#include "ui/window/LiveMath.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vessin::ui {

int64_t roundToInt64(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 is the first double beyond the int64 range.
  constexpr double kLimit = 9223372036854775808.0;
  const double r = std::round(x);
  if (r >= kLimit) return std::numeric_limits<int64_t>::max();
  if (r < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int32_t roundToInt32(double x) {
  const int64_t r = roundToInt64(x);
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

int64_t truncateClamped(double x, int64_t lo, int64_t hi) {
  if (std::isnan(x)) return lo;
  if (x <= static_cast<double>(lo)) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(x);
}

std::string fixedText(double x, int decimals) {
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[400];  // the largest double has 309 digits before the point
  const auto r = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "nan";
  return std::string(buf, r.ptr);
}

}  // namespace vessin::ui
