// The fifty factory voices and the conversion of their front-panel codes into plain values.
#include "presetter/FactoryBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vessin::ui {
namespace {

// Letter codes of the voice table.
constexpr uint8_t S = 'S';  // chorus slow
// F does double duty: position 0 of a row reads it as a chorus code and position 12 as a mod
// destination, so its meaning depends on where it stands. Letters and digits share one byte array,
// and nothing marks a byte as one or the other.
constexpr uint8_t F = 'F';  // chorus fast; mod destination filter
// Not compared anywhere in voicePatch: any octave code other than L gives octave 0, so H only
// keeps the rows readable.
constexpr uint8_t H = 'H';  // octave standard
constexpr uint8_t L = 'L';  // octave low
constexpr uint8_t P = 'P';  // mod destination pitch
constexpr uint8_t G = 'G';  // mod destination gain

// Each row is number, name and 24 codes; code i feeds value i of the patch, so the columns follow
// bankKeys. The 25th value, the output level, comes from kLevelsDb.
constexpr FactoryVoice kVoices[] = {
    {50, "typ. piano", {S, 5, 5, H, 5, 5, H, 5, 5, H, 0, 0, G, 2, 4, 0, 0, 8, 2, 7, 0, 8, 0, 7}},
    {51, "tine piano", {S, 6, 7, H, 5, 7, H, 5, 7, H, 0, 0, G, 3, 3, 0, 0, 7, 2, 6, 0, 7, 0, 7}},
    {52, "honkytonk", {F, 5, 5, L, 5, 5, L, 5, 5, L, 0, 0, G, 4, 4, 3, 0, 6, 2, 6, 0, 6, 0, 6}},
    {53, "harpsichord", {F, 7, 2, H, 0, 2, H, 0, 2, H, 0, 0, G, 8, 8, 3, 0, 7, 0, 4, 3, 6, 0, 2}},
    {54, "electric", {S, 7, 2, H, 5, 7, H, 5, 7, H, 0, 0, G, 3, 5, 4, 0, 7, 3, 7, 3, 6, 3, 7}},
    {55, "clarinet", {S, 7, 4, H, 0, 4, H, 0, 4, H, 2, 0, P, 3, 3, 0, 5, 7, 3, 5, 3, 5, 5, 5}},
    {56, "flute", {S, 5, 7, H, 0, 7, H, 0, 7, H, 2, 0, P, 4, 3, 2, 6, 5, 3, 3, 6, 0, 8, 4}},
    {57, "bassoon", {S, 5, 2, L, 0, 2, L, 0, 2, L, 2, 0, P, 4, 3, 0, 6, 8, 3, 3, 5, 7, 2, 4}},
    {58, "oboe", {S, 5, 2, H, 0, 2, H, 0, 2, H, 2, 0, P, 3, 3, 3, 6, 7, 5, 7, 5, 7, 5, 4}},
    {59, "multiwoods", {S, 5, 4, H, 5, 4, H, 5, 4, H, 2, 0, P, 5, 4, 0, 5, 7, 5, 7, 5, 7, 5, 4}},
    {60, "typ. string", {S, 5, 5, H, 5, 5, H, 5, 5, H, 2, 2, P, 5, 5, 0, 3, 7, 5, 6, 6, 7, 5, 5}},
    {61, "viola", {S, 5, 5, L, 5, 5, L, 5, 5, L, 2, 2, P, 4, 5, 0, 1, 5, 5, 6, 6, 7, 5, 5}},
    {62, "pluck bass", {S, 7, 5, L, 7, 5, L, 7, 5, L, 2, 0, P, 2, 5, 0, 0, 4, 3, 6, 0, 8, 0, 5}},
    {63, "mixed", {S, 5, 2, H, 8, 5, L, 8, 3, L, 2, 0, P, 4, 3, 0, 6, 7, 6, 6, 6, 7, 6, 5}},
    {64, "cello", {S, 5, 5, L, 7, 5, L, 7, 5, L, 2, 2, P, 4, 4, 0, 3, 8, 3, 5, 7, 8, 0, 5}},
    {65, "marimba", {S, 5, 7, H, 5, 7, H, 5, 7, H, 2, 1, P, 2, 4, 5, 0, 7, 2, 7, 0, 6, 2, 6}},
    {66, "blocks", {S, 6, 7, H, 6, 7, H, 6, 7, H, 0, 0, P, 4, 4, 1, 1, 4, 0, 1, 1, 4, 0, 1}},
    {67, "bells", {S, 5, 0, H, 5, 0, H, 5, 0, H, 2, 4, G, 1, 7, 2, 0, 8, 4, 9, 0, 8, 2, 7}},
    {68, "vibes", {S, 5, 6, H, 2, 6, H, 2, 6, H, 2, 4, G, 3, 5, 4, 0, 0, 3, 7, 0, 0, 4, 6}},
    {69, "steel drum", {F, 7, 7, H, 5, 6, H, 3, 6, L, 0, 4, G, 5, 4, 5, 0, 3, 3, 3, 0, 6, 0, 4}},
    {70, "typ. organ", {S, 5, 1, H, 5, 1, H, 5, 1, L, 0, 0, G, 4, 4, 0, 6, 4, 7, 4, 5, 3, 7, 5}},
    {71, "mute pipe", {S, 5, 7, L, 5, 7, L, 8, 4, H, 2, 2, P, 4, 8, 0, 2, 3, 2, 3, 4, 0, 3, 4}},
    {72, "click org.", {F, 10, 7, H, 4, 7, L, 10, 4, H, 2, 2, P, 3, 8, 0, 0, 0, 3, 4, 0, 0, 4, 4}},
    {73, "calliope", {S, 5, 7, H, 5, 7, H, 5, 7, H, 0, 0, G, 2, 3, 4, 3, 7, 8, 5, 3, 7, 7, 4}},
    {74, "vox humana", {S, 6, 5, H, 6, 5, H, 6, 5, H, 2, 2, P, 3, 3, 5, 7, 7, 8, 6, 6, 7, 7, 4}},
    {75, "squeezebox", {F, 6, 4, H, 6, 4, H, 6, 4, H, 0, 0, P, 3, 5, 3, 6, 8, 4, 6, 6, 7, 5, 4}},
    {76, "clav org.", {F, 6, 2, L, 5, 7, H, 5, 7, H, 0, 0, P, 3, 4, 4, 3, 6, 6, 5, 1, 8, 4, 5}},
    {77, "brite org.", {S, 7, 0, H, 7, 0, H, 7, 0, H, 0, 0, P, 4, 5, 0, 0, 7, 6, 3, 1, 9, 7, 3}},
    {78, "celestial", {S, 5, 5, H, 5, 6, H, 5, 6, H, 0, 0, P, 2, 5, 0, 5, 7, 5, 4, 5, 6, 6, 5}},
    {79, "church org", {S, 5, 0, L, 8, 0, H, 8, 0, H, 0, 0, P, 4, 4, 0, 0, 7, 7, 5, 4, 7, 7, 7}},
    {80, "clarion", {S, 10, 2, H, 5, 5, H, 5, 5, H, 2, 0, P, 4, 4, 0, 7, 6, 3, 4, 4, 8, 3, 6}},
    {81, "trombone", {S, 10, 5, L, 0, 5, L, 0, 5, L, 3, 0, P, 3, 4, 2, 6, 7, 5, 5, 2, 8, 6, 4}},
    {82, "trumpet", {S, 6, 5, H, 0, 5, H, 0, 5, H, 2, 0, P, 3, 5, 4, 4, 5, 4, 5, 3, 5, 7, 5}},
    {83, "synth wow", {S, 0, 5, L, 0, 5, L, 0, 5, L, 0, 0, P, 3, 3, 10, 5, 6, 0, 6, 0, 6, 0, 6}},
    {84, "space ring", {S, 0, 5, L, 0, 5, L, 0, 5, L, 4, 5, F, 5, 4, 10, 0, 7, 0, 7, 0, 7, 0, 7}},
    {85, "warp piano", {S, 10, 3, H, 5, 5, H, 7, 5, H, 2, 0, P, 3, 5, 6, 0, 5, 3, 6, 0, 5, 5, 6}},
    {86, "reson-clav", {S, 10, 1, L, 10, 3, H, 10, 3, H, 3, 0, P, 3, 4, 6, 2, 7, 5, 2, 2, 8, 5, 2}},
    {87, "bend wah", {S, 10, 1, L, 10, 3, H, 10, 3, H, 0, 0, P, 3, 5, 6, 8, 7, 0, 7, 0, 8, 5, 5}},
    {88, "beep echo", {S, 6, 3, H, 8, 5, H, 8, 5, H, 2, 3, F, 2, 10, 3, 2, 5, 3, 0, 2, 6, 8, 6}},
    {89, "blip horn", {S, 10, 5, H, 10, 5, H, 10, 5, H, 4, 3, F, 0, 10, 0, 0, 7, 0, 7, 3, 6, 0, 3}},
    {90, "wah piano", {S, 7, 2, H, 5, 7, H, 5, 7, H, 0, 0, G, 3, 4, 5, 7, 7, 3, 7, 1, 6, 3, 7}},
    {91, "ow organ", {S, 5, 2, L, 5, 2, L, 5, 2, L, 2, 1, P, 4, 5, 4, 5, 7, 2, 6, 0, 7, 3, 7}},
    {92, "drums", {S, 0, 4, H, 0, 4, H, 0, 4, H, 0, 0, G, 2, 1, 10, 0, 8, 0, 2, 0, 6, 0, 4}},
    {93, "struck pipe", {S, 5, 2, L, 5, 4, L, 5, 4, L, 0, 0, P, 3, 5, 4, 0, 4, 3, 6, 0, 0, 7, 6}},
    {94, "mouse org.", {S, 10, 2, H, 5, 2, H, 5, 2, H, 3, 0, P, 3, 6, 5, 5, 0, 0, 5, 0, 6, 0, 3}},
    {95, "bass picc.", {S, 10, 5, L, 8, 1, H, 8, 1, H, 3, 0, P, 3, 4, 2, 6, 7, 5, 5, 2, 8, 6, 4}},
    {96, "pianovibe", {S, 4, 2, H, 4, 2, H, 10, 0, H, 2, 2, P, 2, 7, 2, 0, 4, 3, 3, 0, 7, 0, 4}},
    {97, "wahoo", {F, 10, 5, L, 4, 5, H, 4, 5, H, 0, 2, P, 0, 10, 4, 6, 4, 3, 4, 0, 9, 0, 6}},
    {98, "bassvibe", {F, 10, 2, L, 7, 7, L, 5, 7, L, 2, 2, F, 1, 6, 4, 2, 4, 3, 5, 2, 7, 0, 6}},
    {99, "rubberband", {F, 10, 2, L, 0, 0, L, 0, 0, L, 3, 4, G, 3, 5, 5, 2, 5, 0, 1, 0, 6, 0, 2}},
};
// The array takes its size from its rows, so an added or dropped row would go unnoticed without
// this check, while kLevelsDb and the slot range in factoryPatch are fixed at 50.
static_assert(std::size(kVoices) == 50);

// Runs at compile time. factoryPatch picks a row by position and does not look at number_, so a
// swapped row would otherwise put a voice into the wrong slot; row 17, for example, must carry 67.
constexpr bool numberedBySlot() {
  for (size_t k = 0; k < std::size(kVoices); ++k) {
    if (kVoices[k].number_ != static_cast<int32_t>(50 + k)) return false;
  }
  return true;
}
static_assert(numberedBySlot(), "row k is the voice of slot 50 + k");

// Output level in dB of each voice, indexed by number - 50.
constexpr double kLevelsDb[50] = {
    11.6, 12.5, 27.4, 33.9, 22.0, 6.3, 16.1, 26.4, 28.9, 2.5,
    6.2, 6.9, 11.6, 5.5, 5.6, 24.0, 22.3, 20.8, 26.0, 28.2,
    7.5, 7.6, 3.2, 14.7, 14.5, 9.6, 19.1, 2.5, 6.6, 3.3,
    10.6, 12.5, 18.5, 17.6, 12.3, 16.3, 15.9, 11.9, 10.0, 9.8,
    22.6, 28.4, 18.5, 13.5, 31.0, 9.4, 20.3, 16.9, 23.0, 34.8,
};

// One step of a filter digit in octaves: 0.5 / 0.40559410801963985 = 1.2327595251353818.
constexpr double kStepNumerator = 0.5;
// Cutoff and envelope depth use the same ratio, so one digit moves both by the same interval,
// about 14.79 semitones.
constexpr double kStepDivisor = 0.40559410801963985;
constexpr double kCutoffBaseHz = 14.675483492781542;

// Dividing by 10.0 keeps the division in floating point. The cap at 1.0 also bounds what uses the
// result as an exponent: envelope times stop at 5 s and the mod rate at 30 Hz.
double fraction(uint8_t d) { return std::min(1.0, d / 10.0); }
// 0.005 s at digit 0 to 5 s at digit 10.
double envelopeSeconds(uint8_t d) { return 0.005 * std::pow(1000.0, fraction(d)); }
// Filter envelope depth of a digit in semitones, 12 * K per step, at most 96.
double envelopeSemitones(uint8_t d) { return std::min(96.0, d * kStepNumerator / kStepDivisor * 12.0); }

}  // namespace

// Fills the values by index, so a change to the order of bankKeys must be repeated here and in the
// voice rows. Only the cutoff, the envelope depth and the digit fractions are limited;
// outputLevelDb goes in as given.
Patch voicePatch(const FactoryVoice& voice, double outputLevelDb) {
  const uint8_t* c = voice.codes_;
  Patch p;
  // The table holds names in lower case, while a patch name is upper case. The length is not
  // checked here, so a new row must keep to the 14 characters a patch name may have.
  p.name_ = upperAscii(voice.name_);
  double* v = p.values_.data();
  v[0] = c[0] == F ? 2.0 : 1.0;  // chorus
  for (int osc = 0; osc < 3; ++osc) {
    // Rows start at 1, 4 and 7, each a gain, shape and octave triple.
    const int row = 1 + 3 * osc;
    v[row] = fraction(c[row]);              // gain
    v[row + 1] = c[row + 1];                // shape index
    v[row + 2] = c[row + 2] == L ? -1 : 0;  // octave
  }
  // Exponential, so equal digit steps multiply the rate equally: digit 5 gives about 1.73 Hz, not
  // the midpoint of the range.
  v[10] = 0.1 * std::pow(300.0, fraction(c[10]));  // mod rate, 0.1 to 30 Hz
  v[11] = fraction(c[11]);                         // mod depth
  // P is 0, G is 1, and any other code, F included, becomes 2.
  v[12] = c[12] == P ? 0.0 : c[12] == G ? 1.0 : 2.0;
  const double cutoffHz = kCutoffBaseHz * std::exp2(c[13] * kStepNumerator / kStepDivisor);
  // Both limits are reached by digits: 0 would fall below 20 Hz, and 9 would give about 32 kHz.
  // Digit 8, at about 13.7 kHz, passes unchanged.
  v[13] = cutoffHz > 20000.0 ? 20000.0 : std::max(20.0, cutoffHz);
  // The envelope rises to the larger filter digit and settles at the sustain digit's level.
  const double amount = envelopeSemitones(std::max(c[14], c[18]));
  // Taking the larger digit keeps the sustain ratio below from exceeding 1. "trombone" has
  // envelope digit 4 and sustain digit 5, so 5 sets the depth, about 74 semitones, and the sustain
  // becomes 1.
  v[14] = amount;
  v[15] = fraction(c[15]);  // resonance
  v[16] = envelopeSeconds(c[16]);
  v[17] = envelopeSeconds(c[17]);
  // The sustain is a share of the depth, not a digit fraction: "typ. piano" has digits 4 and 2, so
  // 29.6 / 59.2 gives 0.5. Depths are capped at 96 before dividing, so digits 10 and 7 also give
  // 1. The test avoids 0 / 0 when both digits are 0.
  v[18] = amount > 0.0 ? envelopeSemitones(c[18]) / amount : 0.0;
  v[19] = envelopeSeconds(c[19]);
  v[20] = envelopeSeconds(c[20]);
  // Same curve as the filter times: digit 8 gives about 1.26 s.
  v[21] = envelopeSeconds(c[21]);
  v[22] = fraction(c[22]);  // amp sustain
  v[23] = envelopeSeconds(c[23]);
  v[24] = outputLevelDb;
  // A new Patch starts as an empty slot, whose other fields mean nothing until this is set.
  p.valid_ = true;
  return p;
}

Patch factoryPatch(uint32_t slot) {
  // Must come before the subtraction, which would wrap round for an unsigned slot below 50. Slots
  // outside 50 to 99 give an empty patch rather than an error.
  if (slot < 50 || slot > 99) return Patch{};
  const size_t k = slot - 50;
  // One index serves both tables, so their rows must stay in step: slot 67 gives k = 17, "bells"
  // at 20.8 dB.
  return voicePatch(kVoices[k], kLevelsDb[k]);
}

// Builds a new bank on each call, so a caller may change its result freely. Slots 0 to 49 stay
// empty.
Bank factoryBank() {
  Bank bank;
  bank.name_ = kFactoryBankName;
  for (uint32_t slot = 50; slot < kBankSlots; ++slot) bank.slots_[slot] = factoryPatch(slot);
  return bank;
}

}  // namespace vessin::ui
