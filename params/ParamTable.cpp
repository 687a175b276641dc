// The parameter table's rows, key words and value names, and the normalisation rule.
#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vessin {
namespace {

// Maps a parameter id to its row, key word and value names, and converts between plain values and
// the 0..1 scale. The id is the shared index: the rows and key words are parallel arrays in id
// order, so an entry added or moved in one has to be matched in the other. Value names hang off a
// switch on the id and are addressed by the value's distance from the row's minimum. The text and
// bank code build on these lookups and take a null name or kNoParam as "no match". Everything is
// constant, so no call depends on an earlier one.
constexpr ParamKind lin = ParamKind::linear;
// Inside the namespace this name hides the C library's log function, so the logarithm further down
// has to be spelled std::log.
constexpr ParamKind log = ParamKind::logarithmic;
constexpr ParamKind step = ParamKind::stepped;

// 10 / 0.84 and one unit in the last place below it: the two exact Seq Rate bounds.
constexpr double kSeqRateMin = 1.1904761904761905;
constexpr double kSeqRateMax = 11.904761904761903;

// Bank files store these words, and their reader skips a word it can't find, so renaming one makes
// existing files fall back to that parameter's default. Row 22 holds null to keep the later words
// on their ids. A word left out would shift those after it and leave null at the end without a
// compile error.
constexpr const char* kKeyWords[kParamCount] = {
    "osc1Shape",      "osc2Shape",       "osc3Shape",       "osc1Gain",       "osc2Gain",
    "osc3Gain",       "osc1Octave",      "osc2Octave",      "osc3Octave",     "osc2Interval",
    "osc3Interval",   "chorus",          "fineTune",        "ampAttack",      "ampDecay",
    "ampSustain",     "ampRelease",      "outputLevel",     "pitchBend",      "filterCutoff",
    "filterResonance", "filterEnvAmount", nullptr,          "filterAttack",   "filterDecay",
    "filterSustain",  "filterRelease",   "keyboardMode",    "monoPriority",   "monoRetrig",
    "glideTime",      "keyboardLevel",   "sequenceLevel",   "seqOsc2Interval", "seqOsc3Interval",
    "transpose",      "modRate",         "modDepth",        "modDestination", "joystickMod",
    "joystickCutoff", "seqMode",         "seqSync",         "seqTiming",      "seqRate",
    "seqRateSync",    "seqDelay",        "seqDelaySync",    "followPull",     "followOnStop",
    "followPocket",   "listenAccent",    "listenBlend",     "seqLength",
};

constexpr const char* kShapes[] = {"COMP 1", "COMP 2", "3% Pulse", "12% Pulse", "50% Pulse", "Ramp", "Triangle", "Sine"};
// The first name belongs to the row's minimum, not to zero: with a range of -1..1, "Low" is -1 and
// "High" is 1.
constexpr const char* kOctaves[] = {"Low", "Standard", "High"};
constexpr const char* kChorus[] = {"Off", "Slow", "Fast"};
constexpr const char* kKeyboardModes[] = {"Poly", "Mono"};
constexpr const char* kPriorities[] = {"High", "Last", "Low"};
constexpr const char* kOffOn[] = {"Off", "On"};
constexpr const char* kPitches[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "High C"};
constexpr const char* kDestinations[] = {"Pitch", "Gain", "Filter"};
constexpr const char* kSeqModes[] = {"Off", "Play", "Record"};
constexpr const char* kSeqSyncs[] = {"Free", "Host"};
constexpr const char* kSeqTimings[] = {"Rate", "Played", "Step"};
constexpr const char* kRateSyncs[] = {"1/4", "1/8", "1/16", "1/32"};
constexpr const char* kFollowStops[] = {"Hold", "Return"};
// These are names, not quantities: the text "4" is matched as a name first and gives the value 3.
constexpr const char* kLengths[] = {"Open", "1", "2", "4", "8", "16"};

struct ValueNames {
  const char* const* names_;
  int count_;
};

// N is deduced from the array, so the count follows the list when a name is added; the row's
// maximum must still be changed by hand.
template <int N>
constexpr ValueNames names(const char* const (&list)[N]) {
  return {list, N};
}

// Value names by row; rows without a list have none.
ValueNames valueNamesOf(int32_t id) {
  switch (id) {
    case osc1Shape: case osc2Shape: case osc3Shape: return names(kShapes);
    case osc1Octave: case osc2Octave: case osc3Octave: return names(kOctaves);
    case chorus: return names(kChorus);
    case keyboardMode: return names(kKeyboardModes);
    case monoPriority: return names(kPriorities);
    case monoRetrig: return names(kOffOn);
    case transpose: return names(kPitches);
    case modDestination: return names(kDestinations);
    case seqMode: return names(kSeqModes);
    case seqSync: return names(kSeqSyncs);
    case seqTiming: return names(kSeqTimings);
    case seqRateSync: return names(kRateSyncs);
    case followOnStop: return names(kFollowStops);
    case seqLength: return names(kLengths);
    // Interval and beat rows are stepped but land here, which makes their text a number.
    // Continuous rows need it too, since formatValue asks for a name whatever the kind.
    default: return {nullptr, 0};
  }
}

}  // namespace

// A row's position must equal its id_, because lookups use both. Logarithmic rows need a minimum
// above zero, and stepped rows whole bounds. Changing a range changes what stored 0..1 values
// mean, so migrateParamValue must convert them: 0 dB was 1.0 under -60..0 and is 0.625 under
// -60..36.
const ParamInfo paramTable[kParamCount] = {
    {0, "Osc 1 Shape", "", 0, 7, 5, step, 0},
    {1, "Osc 2 Shape", "", 0, 7, 5, step, 0},
    {2, "Osc 3 Shape", "", 0, 7, 4, step, 0},
    {3, "Osc 1 Gain", "%", 0, 1, 0.8, lin, 0},
    {4, "Osc 2 Gain", "%", 0, 1, 0.6, lin, 0},
    {5, "Osc 3 Gain", "%", 0, 1, 0.6, lin, 0},
    {6, "Osc 1 Octave", "", -1, 1, 0, step, 0},
    {7, "Osc 2 Octave", "", -1, 1, 0, step, 0},
    {8, "Osc 3 Octave", "", -1, 1, 0, step, 0},
    {9, "Kbd Osc 2 Interval", "st", -12, 24, 0, step, 0},
    {10, "Kbd Osc 3 Interval", "st", -12, 24, 0, step, 0},
    {11, "Chorus", "", 0, 2, 1, step, 0},
    {12, "Fine Tune", "ct", -300, 300, 0, lin, 0},
    {13, "Amp Attack", "s", 0.005, 5, 0.005, log, 0},
    {14, "Amp Decay", "s", 0.005, 5, 0.4, log, 0},
    {15, "Amp Sustain", "%", 0, 1, 0.8, lin, 0},
    {16, "Amp Release", "s", 0.005, 5, 0.5, log, 0},
    {17, "Output Level", "dB", -60, 36, 0, lin, 0},
    {18, "Pitch Bend", "st", -5, 5, 0, lin, 0},
    {19, "Filter Cutoff", "Hz", 20, 20000, 20000, log, 0},
    {20, "Filter Resonance", "%", 0, 1, 0, lin, 0},
    {21, "Filter Env Amount", "st", 0, 96, 0, lin, 0},
    {22, "Filter Key Track (retired)", "%", 0, 1, 1, lin, 1},
    {23, "Filter Attack", "s", 0.005, 5, 0.005, log, 0},
    {24, "Filter Decay", "s", 0.005, 5, 0.6, log, 0},
    {25, "Filter Sustain", "%", 0, 1, 0.3, lin, 0},
    {26, "Filter Release", "s", 0.005, 5, 0.5, log, 0},
    {27, "Keyboard Mode", "", 0, 1, 0, step, 0},
    {28, "Mono Priority", "", 0, 2, 0, step, 0},
    {29, "Mono Retrig", "", 0, 1, 0, step, 0},
    {30, "Glide Time per Octave", "s", 0.001, 2, 0.001, log, 0},
    {31, "Keyboard Level", "%", 0, 1, 1, lin, 0},
    {32, "Sequence Level", "%", 0, 1, 1, lin, 0},
    {33, "Seq Osc 2 Interval", "st", -12, 24, 0, step, 0},
    {34, "Seq Osc 3 Interval", "st", -12, 24, 0, step, 0},
    {35, "Pitch", "", 0, 12, 0, step, 0},
    {36, "Mod Rate", "Hz", 0.1, 30, 5, log, 0},
    {37, "Mod Depth", "%", 0, 1, 0, lin, 0},
    {38, "Mod Destination", "", 0, 2, 0, step, 0},
    {39, "Joystick Mod", "%", 0, 1, 0, lin, 0},
    {40, "Joystick Cutoff", "%", 0, 1, 0, lin, 0},
    {41, "Seq Mode", "", 0, 2, 0, step, 0},
    {42, "Seq Sync", "", 0, 1, 1, step, 0},
    {43, "Seq Timing", "", 0, 2, 1, step, 0},
    {44, "Seq Rate", "Hz", kSeqRateMin, kSeqRateMax, 3.7646, log, 0},
    {45, "Seq Rate (Sync)", "", 0, 3, 2, step, 0},
    {46, "Seq Delay", "s", 0, 2, 0, lin, 0},
    {47, "Seq Delay (Sync)", "beats", 0, 8, 0, step, 0},
    {48, "Follow Pull", "%", 0, 1, 0.4, lin, 0},
    {49, "Follow On Stop", "", 0, 1, 0, step, 0},
    {50, "Follow Pocket", "ms", 0, 40, 20, lin, 0},
    {51, "Listen Accent", "%", 0, 1, 0.5, lin, 0},
    {52, "Accent Blend", "%", 0, 1, 0.65, lin, 0},
    {53, "Seq Length", "", 0, 5, 0, step, 0},
};

double ParamInfo::toPlain(double x) const {
  // Tested before the clamp, which would let NaN through to the integer conversion below.
  if (!std::isfinite(x)) return default_;
  x = std::clamp(x, 0.0, 1.0);
  switch (kind_) {
    case ParamKind::logarithmic:
      // Equal moves of x multiply the value by equal ratios: for 20..20000 Hz, x = 0.5 gives about
      // 632 Hz.
      return min_ * std::pow(max_ / min_, x);
    case ParamKind::stepped: {
      const int n = static_cast<int>(max_ - min_);
      // Splits 0..1 into n + 1 equal bins, one per value. With -1..1, n is 2 and x = 0.5 gives k =
      // 1, the value 0. Only x = 1 reaches n + 1, hence the cap below.
      const int k = static_cast<int>((n + 1) * x);
      return min_ + std::min(k, n);
    }
    case ParamKind::linear:
    default:
      return min_ + (max_ - min_) * x;
  }
}

double ParamInfo::toNormalized(double v) const {
  // Infinities also become the default rather than the nearer bound.
  if (!std::isfinite(v)) v = default_;
  v = std::clamp(v, min_, max_);
  switch (kind_) {
    case ParamKind::stepped:
      // Yields k / n, which toPlain maps back to k: it computes k + k / n, so truncation has room
      // for rounding error. An interval of 2.5 in -12..24 rounds to 3 and gives 15 / 36.
      return (std::round(v) - min_) / (max_ - min_);
    case ParamKind::logarithmic:
      return std::log(v / min_) / std::log(max_ / min_);
    case ParamKind::linear:
    default:
      return (v - min_) / (max_ - min_);
  }
}

const char* paramKeyWord(int32_t id) { return isParamId(id) ? kKeyWords[id] : nullptr; }

int32_t paramIdForKeyWord(std::string_view word) {
  for (int32_t id = 0; id < kParamCount; ++id) {
    // The null test must come first, as comparing a string_view with a null pointer is undefined.
    if (kKeyWords[id] != nullptr && word == kKeyWords[id]) return id;
  }
  // This equals kParamCount, one past the last row, so callers must compare before indexing.
  return kNoParam;
}

const char* listItemName(int32_t id, int value) {
  if (!isParamId(id)) return nullptr;
  const ValueNames list = valueNamesOf(id);
  // In 64 bits: value may be any int, and value - min overflows int at its far end.
  const int64_t index = int64_t{value} - static_cast<int64_t>(paramTable[id].min_);
  // For the octave names, -1 gives index 0 and 2 gives index 3, which is past the end and returns
  // null.
  if (list.names_ == nullptr || index < 0 || index >= list.count_) return nullptr;
  return list.names_[index];
}

}  // namespace vessin
