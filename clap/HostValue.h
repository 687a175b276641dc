// The CLAP host's view of a parameter value: stepped rows travel as plain whole numbers, every
// other row as its normalised 0..1 value. The plug-in itself stores normalised values throughout.
#pragma once

#include <algorithm>

#include "params/ParamTable.h"

namespace vessin::clapplugin {

/// [any-thread] A host value as the normalised value the plug-in stores. Stepped rows: the value
/// clamped to the row's range, rounded (halves away from zero) and normalised; others: clamped to 0..1.
inline double normalizedFromHost(const ParamInfo& row, double hostValue) {
  if (row.stepped()) return row.toNormalized(hostValue);
  return std::clamp(hostValue, 0.0, 1.0);
}

/// [any-thread] A stored normalised value as the host sees it: the plain whole number for stepped
/// rows (the default when the value is not finite), the normalised value itself otherwise.
inline double hostFromNormalized(const ParamInfo& row, double normalized) {
  return row.stepped() ? row.toPlain(normalized) : normalized;
}

}  // namespace vessin::clapplugin
