// Conversion of parameter values stored by older state versions into their present meaning.
#include <algorithm>
#include <cmath>

#include "params/ParamTable.h"

namespace vessin {
namespace {

// Plain value of x under an old range, with the row's present kind.
double oldPlain(const ParamInfo& row, double oldMin, double oldMax, double x) {
  ParamInfo old = row;
  old.min_ = oldMin;
  old.max_ = oldMax;
  return old.toPlain(x);
}

}  // namespace

double migrateParamValue(int stateVersion, int32_t id, double x) {
  if (!isParamId(id)) return x;
  const ParamInfo& row = paramTable[id];
  const bool converts = (stateVersion < 5 && id == outputLevel) || (stateVersion < 4 && id == seqTiming) ||
                        ((stateVersion == 0 || stateVersion == 1) &&
                         (id == fineTune || id == ampAttack || id == ampDecay || id == ampRelease ||
                          id == pitchBend || id == filterAttack || id == filterDecay || id == filterRelease));
  if (!converts) return x;
  if (!std::isfinite(x)) return row.defaultNormalized();
  x = std::clamp(x, 0.0, 1.0);

  if (id == outputLevel) {
    // Formerly -60..0 dB; now -60..36 dB.
    const double dB = 60.0 * x - 60.0;
    return (dB + 60.0) / 96.0;
  }
  if (id == seqTiming) {
    // Formerly two steps, Rate and Played; Played is now the middle of three.
    return std::min(std::floor(2.0 * x), 1.0) >= 1.0 ? 0.5 : 0.0;
  }
  double plain = 0.0;
  switch (id) {
    case fineTune: plain = oldPlain(row, -100.0, 100.0, x); break;
    case pitchBend: plain = oldPlain(row, -2.0, 2.0, x); break;
    default: plain = oldPlain(row, 0.002, 20.0, x); break;  // the six envelope times
  }
  return row.toNormalized(std::clamp(plain, row.min_, row.max_));
}

}  // namespace vessin
