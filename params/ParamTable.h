// The parameter table: the 54 synthesizer parameters with their names, units, ranges, defaults,
// kinds, key words and the names of stepped values, plus the one normalisation rule, the one
// value text and the migration of values stored by older state versions.
// Everything here is constant data or a pure function: [any-thread].
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vessin {

/// Parameter ids; the number is the row of paramTable, the engine's value index and the host id.
enum ParamId : int32_t {
  osc1Shape = 0,
  osc2Shape = 1,
  osc3Shape = 2,
  osc1Gain = 3,
  osc2Gain = 4,
  osc3Gain = 5,
  osc1Octave = 6,
  osc2Octave = 7,
  osc3Octave = 8,
  osc2Interval = 9,
  osc3Interval = 10,
  chorus = 11,
  fineTune = 12,
  ampAttack = 13,
  ampDecay = 14,
  ampSustain = 15,
  ampRelease = 16,
  outputLevel = 17,
  pitchBend = 18,
  filterCutoff = 19,
  filterResonance = 20,
  filterEnvAmount = 21,
  filterKeyTrack = 22,  // retired: hidden from hosts and panel, ignored by the engine
  filterAttack = 23,
  filterDecay = 24,
  filterSustain = 25,
  filterRelease = 26,
  keyboardMode = 27,
  monoPriority = 28,
  monoRetrig = 29,
  glideTime = 30,
  keyboardLevel = 31,
  sequenceLevel = 32,
  seqOsc2Interval = 33,
  seqOsc3Interval = 34,
  transpose = 35,
  modRate = 36,
  modDepth = 37,
  modDestination = 38,
  joystickMod = 39,
  joystickCutoff = 40,
  seqMode = 41,
  seqSync = 42,
  seqTiming = 43,
  seqRate = 44,
  seqRateSync = 45,
  seqDelay = 46,
  seqDelaySync = 47,
  followPull = 48,
  followOnStop = 49,
  followPocket = 50,
  listenAccent = 51,
  listenBlend = 52,
  seqLength = 53,
};

/// Number of rows in the table (ids 0 to 53).
inline constexpr int32_t kParamCount = 54;
/// Number of rows offered to hosts and the panel (all but the hidden row 22).
inline constexpr int32_t kVisibleParamCount = 53;
/// The id that means "no parameter" where a record needs one.
inline constexpr int32_t kNoParam = 54;

/// 0 linear, 1 logarithmic, 2 stepped (whole values from min to max).
enum class ParamKind : int32_t { linear = 0, logarithmic = 1, stepped = 2 };

/// One constant row of the parameter table. Plain values are in the row's unit.
struct ParamInfo {
  int32_t id_;
  const char* name_;
  const char* unit_;  ///< "", "%", "st", "ct", "s", "dB", "Hz", "ms" or "beats"
  double min_;
  double max_;
  double default_;
  ParamKind kind_;
  uint8_t hidden_;

  /// Normalised 0..1 to plain. A non-finite x gives the default; others are clamped to 0..1.
  double toPlain(double normalized) const;
  /// Plain to normalised 0..1. Stepped values are rounded (halves away from zero) first.
  /// A non-finite value gives the normalised default.
  double toNormalized(double plain) const;
  /// Writes the value text, zero-terminated and cut to size (nothing is written when size is 0).
  /// Units are not appended. The decimal mark is always a full stop.
  void formatValue(double plain, char* text, size_t size) const;
  /// Reads a value text back: a list-item name, else the number strtod reads from its start in
  /// the "C" locale (hexadecimal forms included). plain is written only on success; a number that
  /// is not finite fails, one too small for a double reads as 0. Nothing is clamped or rounded here.
  bool parseValue(const char* text, double& plain) const;

  /// The normalised default, toNormalized(default_).
  double defaultNormalized() const { return toNormalized(default_); }
  bool stepped() const { return kind_ == ParamKind::stepped; }
};

/// The 54 rows, indexed by ParamId. Callers check the id range themselves.
extern const ParamInfo paramTable[kParamCount];

/// True for 0..53.
constexpr bool isParamId(int64_t id) { return id >= 0 && id < kParamCount; }
/// True for the 53 ids a host or the panel may see (0..53 without 22).
constexpr bool isVisibleParamId(int64_t id) { return isParamId(id) && id != filterKeyTrack; }

/// The key word of a row ("osc1Shape"), nullptr for the hidden row and ids out of range.
const char* paramKeyWord(int32_t id);
/// The id whose key word equals word exactly, or kNoParam.
int32_t paramIdForKeyWord(std::string_view word);

/// The name of a stepped row's value, nullptr when the row has no list or value is out of range.
const char* listItemName(int32_t id, int value);

/// Converts a normalised value stored by state version stateVersion into the present meaning.
/// Callers have already dropped ids above 53, the hidden row, non-finite values and values outside 0..1.
double migrateParamValue(int stateVersion, int32_t id, double normalized);

}  // namespace vessin
