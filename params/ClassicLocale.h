// The "C" locale as a locale object, for the number conversions that must read the same whatever
// the process locale is (strtod_l, strtof_l): value texts, bank files, panel descriptions.
#pragma once

#include <locale.h>

namespace vessin {

/// [any-thread] Made once, on first use, and never freed.
inline locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace vessin
