// The factory bank seam: the built-in voices as loadBank("FACTORY") hands them to the presetter,
// the code conversion at its edges, and the voice table as a whole.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "presetter/BankStore.h"
#include "presetter/FactoryBank.h"

using namespace vessin;
using namespace vessin::ui;

namespace {

size_t indexOf(ParamId id) {
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    if (bankKeys[i] == id) return i;
  }
  return kBankKeyCount;
}

double valueOf(const Patch& p, ParamId id) { return p.values_[indexOf(id)]; }

// Relative tolerance for values given to six significant digits.
void expectSix(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, std::abs(expected) * 5e-6 + 1e-12) << what;
}

}  // namespace

TEST(FactoryBank, SlotFiftyIsTheWorkedExample) {
  const Patch p = factoryPatch(50);
  ASSERT_TRUE(p.valid_);
  EXPECT_EQ(p.name_, "TYP. PIANO");
  const std::array<double, kBankKeyCount> expected = {
      1,   0.5,     5,       0,       0.5,     5,     0,       0.5,   5, 0, 0.1, 0, 1, 81.0565, 59.1725,
      0,   0.005,   1.25594, 0.5,     0.629463, 0.005, 1.25594, 0,     0.629463, 11.6};
  for (size_t i = 0; i < kBankKeyCount; ++i) expectSix(p.values_[i], expected[i], paramKeyWord(bankKeys[i]));
}

TEST(FactoryBank, OnlySlotsFiftyToNinetyNine) {
  for (uint32_t slot : {0u, 49u, 100u, 1000u, 0xFFFFFFFFu}) EXPECT_FALSE(factoryPatch(slot).valid_) << slot;

  Bank bank;
  ASSERT_TRUE(loadBank("/nonexistent/folder", "factory", bank));
  EXPECT_EQ(bank.name_, "FACTORY");
  const char* names[50] = {
      "TYP. PIANO",  "TINE PIANO", "HONKYTONK",  "HARPSICHORD", "ELECTRIC",    "CLARINET",   "FLUTE",
      "BASSOON",     "OBOE",       "MULTIWOODS", "TYP. STRING", "VIOLA",       "PLUCK BASS", "MIXED",
      "CELLO",       "MARIMBA",    "BLOCKS",     "BELLS",       "VIBES",       "STEEL DRUM", "TYP. ORGAN",
      "MUTE PIPE",   "CLICK ORG.", "CALLIOPE",   "VOX HUMANA",  "SQUEEZEBOX",  "CLAV ORG.",  "BRITE ORG.",
      "CELESTIAL",   "CHURCH ORG", "CLARION",    "TROMBONE",    "TRUMPET",     "SYNTH WOW",  "SPACE RING",
      "WARP PIANO",  "RESON-CLAV", "BEND WAH",   "BEEP ECHO",   "BLIP HORN",   "WAH PIANO",  "OW ORGAN",
      "DRUMS",       "STRUCK PIPE", "MOUSE ORG.", "BASS PICC.", "PIANOVIBE",   "WAHOO",      "BASSVIBE",
      "RUBBERBAND"};
  for (uint32_t slot = 0; slot < 100; ++slot) {
    const Patch& p = bank.slots_[slot];
    ASSERT_EQ(p.valid_, slot >= 50) << slot;
    if (!p.valid_) continue;
    EXPECT_EQ(p, factoryPatch(slot)) << slot;
    EXPECT_EQ(p.name_, names[slot - 50]) << slot;
    for (size_t i = 0; i < kBankKeyCount; ++i) {
      const ParamInfo& info = paramTable[bankKeys[i]];
      EXPECT_GE(p.values_[i], info.min_) << slot << ' ' << info.name_;
      EXPECT_LE(p.values_[i], info.max_) << slot << ' ' << info.name_;
    }
  }
}

TEST(FactoryBank, FilterEnvelopeEdges) {
  struct Case {
    uint32_t slot;
    double envAmount;
    double sustain;
  };
  const Case cases[] = {
      {66, 59.1725, 0},          // blocks: env digit 4, sustain digit 0
      {67, 96, 59.1725 / 96},    // bells: env digit 7 hits the 96-semitone ceiling, sustain digit 4
      {92, 14.7931, 0},          // drums: env digit 1
  };
  for (const Case& c : cases) {
    const Patch p = factoryPatch(c.slot);
    expectSix(valueOf(p, filterEnvAmount), c.envAmount, "env amount");
    expectSix(valueOf(p, filterSustain), c.sustain, "sustain");
  }
  EXPECT_EQ(valueOf(factoryPatch(89), filterCutoff), 20.0) << "code 0: 14.68 Hz raised to 20";
  const Patch wow = factoryPatch(83);
  EXPECT_EQ(valueOf(wow, osc1Gain) + valueOf(wow, osc2Gain) + valueOf(wow, osc3Gain), 0.0);
  EXPECT_EQ(valueOf(wow, filterResonance), 1.0);

  // Codes the table does not use: cutoff 10 and both filter digits 0.
  FactoryVoice voice{50, "test voice", {'S', 0, 0, 'H', 0, 0, 'H', 0, 0, 'H', 10, 10, 'F', 10, 0, 0, 10, 10, 0, 0, 0, 0, 10, 0}};
  const Patch edge = voicePatch(voice, -3);
  EXPECT_EQ(edge.name_, "TEST VOICE");
  EXPECT_EQ(valueOf(edge, filterCutoff), 20000.0);
  EXPECT_EQ(valueOf(edge, filterEnvAmount), 0.0);
  EXPECT_EQ(valueOf(edge, filterSustain), 0.0);
  expectSix(valueOf(edge, modRate), 30.0, "mod rate code 10");
  EXPECT_EQ(valueOf(edge, modDestination), 2.0);
  expectSix(valueOf(edge, filterAttack), 5.0, "filter attack code 10");
  EXPECT_EQ(valueOf(edge, outputLevel), -3.0);
}

// Sums over the fifty voices of (slot - 49) * value, one per bank key, computed apart from this
// code from the voice table and its formulas: a mistyped code or level, or two swapped
// rows, moves at least one of them.
TEST(FactoryBank, WholeTableMatchesIndependentSums) {
  const double expected[kBankKeyCount] = {
      1525.0,  854.6, 4409.0, -585.0, 613.5, 5267.0, -396.0, 655.5, 5010.0, -392.0,
      396.19744542409927, 140.2, 577.0, 377879.3448733723, 97352.32326949616, 449.5,
      213.61553522962882, 548.247348936984, 716.7370634901418, 331.06881910702566,
      70.66583929515869, 862.0460444139758, 423.7, 278.3617606895951, 20654.7};
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    double sum = 0;
    for (uint32_t slot = 50; slot < 100; ++slot) sum += (slot - 49.0) * factoryPatch(slot).values_[i];
    EXPECT_NEAR(sum, expected[i], std::abs(expected[i]) * 1e-12 + 1e-9) << paramKeyWord(bankKeys[i]);
  }
}
