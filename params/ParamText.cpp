// The one value text of a parameter: formatValue and parseValue, independent of the process locale.
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "params/ClassicLocale.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

// A small fixed buffer that collects the text before it is cut to the caller's size.
struct TextOut {
  char buf_[96];
  size_t len_ = 0;

  void put(const char* s) {
    while (*s != 0 && len_ < sizeof(buf_) - 1) buf_[len_++] = *s++;
  }
  void fixed(double v, int precision) {
    auto r = std::to_chars(buf_ + len_, buf_ + sizeof(buf_) - 1, v, std::chars_format::fixed, precision);
    if (r.ec == std::errc()) len_ = static_cast<size_t>(r.ptr - buf_);
  }
  void integer(int32_t v, bool withSign) {
    if (withSign && v >= 0) put("+");
    auto r = std::to_chars(buf_ + len_, buf_ + sizeof(buf_) - 1, v);
    if (r.ec == std::errc()) len_ = static_cast<size_t>(r.ptr - buf_);
  }
};

// Reads a number from the start of text as strtod does in the "C" locale: leading white space,
// a sign, decimal and hexadecimal forms, "inf" and "nan"; trailing text is ignored. A number too
// small for a double reads as 0, one too large as an infinity (which parseValue refuses).
bool readNumber(const char* text, double& out) {
  char* end = nullptr;
  const double v = strtod_l(text, &end, classicLocale());
  if (end == text) return false;
  out = v;
  return true;
}

}  // namespace

void ParamInfo::formatValue(double plain, char* text, size_t size) const {
  if (text == nullptr || size == 0) return;
  // The whole-number view of the value; only taken when it fits a 32-bit integer.
  const bool whole = std::isfinite(plain) && plain > -2147483649.0 && plain < 2147483648.0;
  const int32_t i = whole ? static_cast<int32_t>(plain) : 0;

  TextOut out;
  const char* item = whole ? listItemName(id_, i) : nullptr;
  const std::string_view unit = unit_;
  if (item != nullptr) {
    out.put(item);
  } else if (unit == "s") {
    if (plain < 1.0) {
      out.fixed(plain * 1000.0, 0);
      out.put(" ms");
    } else {
      out.fixed(plain, 2);
      out.put(" s");
    }
  } else if (unit == "%") {
    out.fixed(plain * 100.0, 0);
  } else if (unit == "beats" || kind_ == ParamKind::stepped) {
    if (whole) {
      out.integer(i, unit != "beats");
    } else {
      out.fixed(plain, 0);
    }
  } else {
    out.fixed(plain, 2);
  }
  // A non-finite value from a careless caller prints as to_chars writes it ("nan", "inf").

  const size_t n = std::min(out.len_, size - 1);
  std::memcpy(text, out.buf_, n);
  text[n] = 0;
}

bool ParamInfo::parseValue(const char* text, double& plain) const {
  if (text == nullptr) return false;
  if (kind_ == ParamKind::stepped) {
    const int lo = static_cast<int>(min_);
    const int hi = static_cast<int>(max_);
    for (int k = lo; k <= hi; ++k) {
      const char* item = listItemName(id_, k);
      if (item != nullptr && std::strcmp(item, text) == 0) {
        plain = k;
        return true;
      }
    }
  }
  double v = 0.0;
  if (!readNumber(text, v)) return false;
  const std::string_view unit = unit_;
  if (unit == "%") {
    v /= 100.0;
  } else if (unit == "s" && std::strstr(text, "ms") != nullptr) {
    v /= 1000.0;
  }
  if (!std::isfinite(v)) return false;
  plain = v;
  return true;
}

}  // namespace vessin
