// The parameters extension: the 53 exposed rows with their flags and host ranges, value texts with
// units appended, text to value, and the flush entry.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "clap/Descriptor.h"
#include "clap/Extensions.h"
#include "clap/HostValue.h"
#include "clap/Plugin.h"

namespace vessin::clapplugin {
namespace {

// The host lists parameters by index through paramsGetInfo, then names them by the id it got
// there, so the two numbers must not be mixed. Each row has one host range: stepped rows use their
// plain values from min_ to max_, the others 0 to 1. The text functions convert between that host
// value and the plain value shown to the user, with the normalized value as the middle step in
// both directions. Changes arrive through paramsFlush or the events of an audio block, not through
// these queries.
uint32_t paramsCount(const clap_plugin*) { return static_cast<uint32_t>(exposedParamIds().size()); }

bool paramsGetInfo(const clap_plugin*, uint32_t index, clap_param_info* info) {
  if (info == nullptr || index >= exposedParamIds().size()) return false;
  const int32_t id = exposedParamIds()[index];
  const ParamInfo& row = paramTable[id];
  std::memset(info, 0, sizeof(*info));
  info->id = static_cast<clap_id>(id);
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  if (row.stepped()) {
    info->flags |= CLAP_PARAM_IS_STEPPED;
    // The name of the lowest value stands for the whole row: if it has one, the host is told that
    // the values are list entries.
    if (listItemName(id, static_cast<int>(row.min_)) != nullptr) info->flags |= CLAP_PARAM_IS_ENUM;
    info->min_value = row.min_;
    info->max_value = row.max_;
    info->default_value = row.default_;
  } else {
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = row.defaultNormalized();
  }
  info->cookie = nullptr;
  std::snprintf(info->name, sizeof(info->name), "%s", row.name_);
  info->module[0] = 0;
  return true;
}

bool paramsGetValue(const clap_plugin* plugin, clap_id id, double* value) {
  if (value == nullptr) return false;
  return Plugin::from(plugin).hostValue(id, *value);
}

// The value text, with a space and the unit after it for every unit but "", "%" and "s" (whose
// texts already say what they are).
bool paramsValueToText(const clap_plugin*, clap_id id, double value, char* text, uint32_t capacity) {
  // The id must pass before it indexes paramTable, and a zero capacity leaves no room even for the
  // terminator.
  if (!isVisibleParamId(id) || text == nullptr || capacity == 0) return false;
  const ParamInfo& row = paramTable[id];
  const double plain = row.toPlain(normalizedFromHost(row, value));
  char number[64];
  row.formatValue(plain, number, sizeof(number));
  const std::string_view unit = row.unit_;
  if (unit.empty() || unit == "%" || unit == "s") {
    std::snprintf(text, capacity, "%s", number);
  } else {
    std::snprintf(text, capacity, "%s %s", number, row.unit_);
  }
  return true;
}

bool paramsTextToValue(const clap_plugin*, clap_id id, const char* text, double* value) {
  if (!isVisibleParamId(id) || text == nullptr || value == nullptr) return false;
  const ParamInfo& row = paramTable[id];
  double plain = 0.0;
  // Text can parse to an infinity or NaN; refusing it here keeps such a value from reaching the
  // host. On failure *value stays untouched.
  if (!row.parseValue(text, plain) || !std::isfinite(plain)) return false;
  *value = hostFromNormalized(row, row.toNormalized(plain));
  return true;
}

void paramsFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) {
  Plugin::from(plugin).flush(in, out);
}

}  // namespace

const clap_plugin_params paramsExtension = {
    paramsCount, paramsGetInfo, paramsGetValue, paramsValueToText, paramsTextToValue, paramsFlush,
};

}  // namespace vessin::clapplugin
