// The parameter table seam: the pinned rows, the normalisation rule, value text and migration.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "params/ParamTable.h"

namespace vessin {
namespace {

// Non-finite inputs for the tests below. toPlain, toNormalized and migrateParamValue answer them
// with the row's default, while formatValue prints them as they are ("nan", "-inf").
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Indexes the table directly, so id must be a valid row. The text is cut at 63 characters, well
// above the longest expected one.
std::string format(int32_t id, double plain) {
  char text[64];
  paramTable[id].formatValue(plain, text, sizeof(text));
  return text;
}

// Bounds and defaults are compared as exact doubles: a normalised value means a plain value only
// through its row's range, so even a small change of a bound shifts what the same normalised
// number stands for.
TEST(ParamTable, RowsArePinned) {
  struct Row {
    int32_t id;
    const char* key;
    const char* name;
    const char* unit;
    double min, max, def;
    ParamKind kind;
  };
  // A sample of rows across the table, with every kind and the exact Seq Rate bounds.
  const Row rows[] = {
      {0, "osc1Shape", "Osc 1 Shape", "", 0, 7, 5, ParamKind::stepped},
      {9, "osc2Interval", "Kbd Osc 2 Interval", "st", -12, 24, 0, ParamKind::stepped},
      {13, "ampAttack", "Amp Attack", "s", 0.005, 5, 0.005, ParamKind::logarithmic},
      {17, "outputLevel", "Output Level", "dB", -60, 36, 0, ParamKind::linear},
      {19, "filterCutoff", "Filter Cutoff", "Hz", 20, 20000, 20000, ParamKind::logarithmic},
      {22, nullptr, "Filter Key Track (retired)", "%", 0, 1, 1, ParamKind::linear},
      {35, "transpose", "Pitch", "", 0, 12, 0, ParamKind::stepped},
      {44, "seqRate", "Seq Rate", "Hz", 1.1904761904761905, 11.904761904761903, 3.7646, ParamKind::logarithmic},
      {50, "followPocket", "Follow Pocket", "ms", 0, 40, 20, ParamKind::linear},
      {52, "listenBlend", "Accent Blend", "%", 0, 1, 0.65, ParamKind::linear},
      {53, "seqLength", "Seq Length", "", 0, 5, 0, ParamKind::stepped},
  };
  // Rows are fetched by position, so comparing id_ with that position shows that the table is
  // ordered by id, which lets other code index it with an id.
  for (const Row& r : rows) {
    const ParamInfo& p = paramTable[r.id];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(p.id_, r.id);
    EXPECT_STREQ(p.name_, r.name);
    EXPECT_STREQ(p.unit_, r.unit);
    EXPECT_EQ(p.min_, r.min);
    EXPECT_EQ(p.max_, r.max);
    EXPECT_EQ(p.default_, r.def);
    EXPECT_EQ(p.kind_, r.kind);
    // A null key marks a row without a key word. Otherwise the lookup must work both ways, so a
    // key word that led to another row would fail here.
    if (r.key == nullptr) {
      EXPECT_EQ(paramKeyWord(r.id), nullptr);
    } else {
      EXPECT_STREQ(paramKeyWord(r.id), r.key);
      EXPECT_EQ(paramIdForKeyWord(r.key), r.id);
    }
  }
  // 10 / 0.84 less one unit in the last place.
  EXPECT_EQ(paramTable[seqRate].max_, std::nextafter(10.0 / 0.84, 0.0));

  // hidden_ is added up as a number and so has to be 0 or 1. A sum of 1, together with the check
  // on filterKeyTrack, makes that row the only hidden one.
  int hidden = 0, keyWords = 0;
  for (int32_t id = 0; id < kParamCount; ++id) {
    EXPECT_EQ(paramTable[id].id_, id);
    hidden += paramTable[id].hidden_;
    keyWords += paramKeyWord(id) != nullptr;
    const ParamInfo& p = paramTable[id];
    EXPECT_GE(p.default_, p.min_);
    EXPECT_LE(p.default_, p.max_);
  }
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(paramTable[filterKeyTrack].hidden_, 1);
  EXPECT_EQ(keyWords, kVisibleParamCount);
  EXPECT_EQ(paramIdForKeyWord("filterKeyTrack"), kNoParam);
  // Key words match by exact case.
  EXPECT_EQ(paramIdForKeyWord("OSC1SHAPE"), kNoParam);
}

TEST(ParamTable, ToPlain) {
  const ParamInfo& gain = paramTable[osc1Gain];
  EXPECT_EQ(gain.toPlain(kNaN), 0.8);
  // Infinity is not clamped to the top of the range, 1.0: it gives the default, as NaN does. Only
  // finite values outside 0..1 are clamped, as the next two checks show.
  EXPECT_EQ(gain.toPlain(kInf), 0.8);
  EXPECT_EQ(gain.toPlain(-0.5), 0.0);
  EXPECT_EQ(gain.toPlain(1.5), 1.0);

  const ParamInfo& shape = paramTable[osc1Shape];
  EXPECT_EQ(shape.toPlain(1.0), 7.0);
  // Steps of the range 0..7 are not found by cutting off the fraction: 0.999 * 7 = 6.993 must give
  // 7, and 0.5 * 7 = 3.5 must give 4.
  EXPECT_EQ(shape.toPlain(0.999), 7.0);
  EXPECT_EQ(shape.toPlain(0.5), 4.0);
  EXPECT_EQ(shape.toPlain(0.0), 0.0);

  // 20 * 1000^0.5 = 632.4555 Hz
  EXPECT_NEAR(paramTable[filterCutoff].toPlain(0.5), 632.45553203367586, 1e-9);
  // -60 + 0.625 * 96 = 0 dB, in a range of -60..36.
  EXPECT_DOUBLE_EQ(paramTable[outputLevel].toPlain(0.625), 0.0);
}

// The comparison is exact, because a step that came back as its neighbour or as a fraction would
// select another list item or none. Continuous rows are skipped, since rounding may cost them the
// last digits.
TEST(ParamTable, SteppedValuesRoundTrip) {
  for (int32_t id = 0; id < kParamCount; ++id) {
    const ParamInfo& p = paramTable[id];
    if (!p.stepped()) continue;
    // The casts need whole-number bounds. Ranges that start below zero, such as -12..24, are
    // walked from their negative end.
    for (int k = static_cast<int>(p.min_); k <= static_cast<int>(p.max_); ++k) {
      EXPECT_EQ(p.toPlain(p.toNormalized(k)), k) << p.name_ << " " << k;
    }
  }
}

TEST(ParamTable, ToNormalized) {
  EXPECT_DOUBLE_EQ(paramTable[chorus].toNormalized(2.5), 1.0);       // clamped to 2 first
  EXPECT_DOUBLE_EQ(paramTable[osc1Shape].toNormalized(2.5), 3.0 / 7.0);  // rounds half away from zero
  EXPECT_EQ(paramTable[osc1Gain].toNormalized(-3.0), 0.0);
  EXPECT_DOUBLE_EQ(paramTable[filterCutoff].toNormalized(632.45553203367586), 0.5);
  // A non-finite value gives the normalised default.
  EXPECT_DOUBLE_EQ(paramTable[osc1Gain].toNormalized(kNaN), 0.8);
  // (0 + 60) / 96 = 0.625, the default of 0 dB, where clamping would have given 1.0.
  EXPECT_DOUBLE_EQ(paramTable[outputLevel].toNormalized(kInf), 0.625);
}

// The second argument is the plain value, not an index from 0: the octave list starts at -1.
// Values outside a list, rows without names and ids without a row answer null.
TEST(ParamTable, ListItemNames) {
  EXPECT_STREQ(listItemName(osc1Octave, -1), "Low");
  EXPECT_STREQ(listItemName(osc3Octave, 1), "High");
  EXPECT_STREQ(listItemName(osc2Shape, 2), "3% Pulse");
  EXPECT_STREQ(listItemName(transpose, 12), "High C");
  EXPECT_STREQ(listItemName(seqRateSync, 3), "1/32");
  EXPECT_EQ(listItemName(osc1Shape, 8), nullptr);
  EXPECT_EQ(listItemName(osc1Octave, -2), nullptr);
  EXPECT_EQ(listItemName(osc2Interval, 0), nullptr);
  EXPECT_EQ(listItemName(seqDelaySync, 3), nullptr);
  EXPECT_EQ(listItemName(osc1Gain, 0), nullptr);
  EXPECT_EQ(listItemName(54, 0), nullptr);
  EXPECT_EQ(listItemName(-1, 0), nullptr);
  // The far ends of int, on rows whose list starts below 0 and at 0.
  EXPECT_EQ(listItemName(osc1Octave, std::numeric_limits<int>::max()), nullptr);
  EXPECT_EQ(listItemName(osc1Octave, std::numeric_limits<int>::min()), nullptr);
  EXPECT_EQ(listItemName(seqLength, std::numeric_limits<int>::min()), nullptr);
}

struct FormatCase {
  int32_t id;
  double plain;
  const char* text;
};

// Times turn from whole milliseconds to seconds with two decimals at 1 s. Percent rows print a
// hundred times the value without a sign. A list name wins over the number, so seqLength 3 reads
// "4".
const FormatCase kFormatCases[] = {
    {ampAttack, 0.005, "5 ms"},
    {ampAttack, 1.5, "1.50 s"},
    {ampRelease, 0.999, "999 ms"},
    {ampRelease, 1.0, "1.00 s"},
    {seqDelay, 0.0, "0 ms"},
    {osc1Gain, 0.8, "80"},
    {osc2Interval, 7, "+7"},
    {osc3Interval, -12, "-12"},
    {osc3Interval, 0, "+0"},
    {seqDelaySync, 3, "3"},
    {outputLevel, 0, "0.00"},
    {filterCutoff, 20000, "20000.00"},
    {followPocket, 20, "20.00"},
    {fineTune, -12.345, "-12.35"},
    {osc1Octave, -1, "Low"},
    {transpose, 12, "High C"},
    {seqLength, 0, "Open"},
    {seqLength, 3, "4"},
    {pitchBend, 0.5, "0.50"},  // unit "st" takes neither the time nor the percent branch
    // Values a host may pass that fit no 32-bit integer: no list name, no undefined behaviour.
    {osc1Shape, 1e12, "1000000000000"},
    {osc1Shape, kNaN, "nan"},
    {seqDelaySync, -kInf, "-inf"},
    {osc1Octave, 2147483647.0, "+2147483647"},  // the largest whole value: no list name
};

TEST(ParamText, FormatValue) {
  for (const FormatCase& c : kFormatCases) {
    EXPECT_EQ(format(c.id, c.plain), c.text) << paramTable[c.id].name_ << " " << c.plain;
  }
}

// The size includes the terminator: 4 leaves room for "200", 1 for the terminator alone. The last
// check relies on the empty text left by the call before it.
TEST(ParamText, FormatValueCutsToBufferSize) {
  char text[4] = {'x', 'x', 'x', 'x'};
  paramTable[filterCutoff].formatValue(20000, text, sizeof(text));
  EXPECT_STREQ(text, "200");
  paramTable[filterCutoff].formatValue(20000, text, 1);
  EXPECT_STREQ(text, "");
  paramTable[filterCutoff].formatValue(20000, text, 0);  // writes nothing
  EXPECT_STREQ(text, "");
}

struct ParseCase {
  int32_t id;
  const char* text;
  bool ok;
  double plain;
};

// Names are tried before numbers, otherwise "4" would give seqLength 4 instead of 3. Text after a
// number is ignored, apart from a unit that scales it: "250 ms" is 0.25 s, a bare "2" is 2 s.
// Percent rows divide by 100, so hexadecimal 0x32 = 50 gives 0.5.
const ParseCase kParseCases[] = {
    {keyboardMode, "Mono", true, 1},
    {keyboardMode, "mono", false, 0},
    {seqLength, "4", true, 3},  // the value named "4"
    {seqLength, "3", true, 3},  // no name: read as a number
    {ampDecay, "250 ms", true, 0.25},
    {ampDecay, "2", true, 2},
    {osc1Gain, "50", true, 0.5},
    {osc1Gain, "abc", false, 0},
    {osc1Gain, "", false, 0},
    {fineTune, "  -12.5 ct", true, -12.5},
    {fineTune, "+3", true, 3},
    {fineTune, "+-3", false, 0},
    {filterCutoff, "1e3", true, 1000},
    {osc1Shape, "Sine", true, 7},
    {osc1Shape, "sine", false, 0},
    {transpose, "High C", true, 12},
    {outputLevel, "nan", false, 0},
    {outputLevel, "inf", false, 0},
    {outputLevel, "-infinity", false, 0},
    {outputLevel, "1e999", false, 0},
    // Too small for a double: read as zero, as strtod reads it; too large: infinite, refused.
    {outputLevel, "1e-400", true, 0},
    {outputLevel, "-2.5e-999 dB", true, 0},
    {osc1Gain, "0.0001e-320", true, 0},
    {outputLevel, "123456789e-1000000000000000000000", true, 0},
    {outputLevel, "0.001e312", false, 0},
    // Hexadecimal forms, as strtod reads them; "0x" alone is the number 0 followed by text.
    {outputLevel, "0x10", true, 16},
    {outputLevel, "0x1p3", true, 8},
    {outputLevel, " -0X1.8P1 dB", true, -3},
    {outputLevel, "0x", true, 0},
    {outputLevel, "0x1p99999", false, 0},
    {outputLevel, "0x1p-99999", true, 0},
    {osc1Gain, "0x32", true, 0.5},
};

TEST(ParamText, ParseValue) {
  for (const ParseCase& c : kParseCases) {
    // A marker that no case expects, so that a write on a refused text shows.
    double plain = -777.0;
    EXPECT_EQ(paramTable[c.id].parseValue(c.text, plain), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(plain, c.plain) << c.text;
    } else {
      EXPECT_EQ(plain, -777.0) << c.text << ": plain written on failure";
    }
  }
  double plain = 1.0;
  EXPECT_FALSE(paramTable[osc1Gain].parseValue(nullptr, plain));
}

// Comma-decimal locales must not change either direction.
TEST(ParamText, IndependentOfProcessLocale) {
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is not installed";
  // From here on the checks are EXPECT, not ASSERT: a failure must still reach the last line,
  // which restores the locale for the whole process and so for later tests.
  EXPECT_EQ(format(outputLevel, -3.5), "-3.50");
  EXPECT_EQ(format(ampAttack, 1.25), "1.25 s");
  double plain = 0;
  EXPECT_TRUE(paramTable[outputLevel].parseValue("-3.5", plain));
  EXPECT_EQ(plain, -3.5);
  EXPECT_TRUE(paramTable[outputLevel].parseValue("0x1.8p1", plain));
  EXPECT_EQ(plain, 3.0);
  // Reading stops at the comma, and ",5" is passed over like a unit.
  EXPECT_TRUE(paramTable[outputLevel].parseValue("-3,5", plain));
  EXPECT_EQ(plain, -3.0) << "the comma is no decimal mark here";
  std::setlocale(LC_ALL, saved.c_str());
}

// Both x and expected are normalised: x in the range the row had in that version, expected in the
// present one.
struct MigrationCase {
  int version;
  int32_t id;
  double x;
  double expected;
};

// An old value keeps its plain meaning where the present range allows it. Version 4 outputLevel
// 1.0 becomes (0 + 60) / 96 = 0.625, thus 0 dB, and pitchBend -2 becomes (-2 + 5) / 10 = 0.3.
// Version 3 seqTiming has two outcomes, 0 below 0.5 and 0.5 from there up. The last four cases
// pass through unchanged.
const MigrationCase kMigrationCases[] = {
    {4, outputLevel, 1.0, 0.625},
    {4, outputLevel, 0.0, 0.0},
    {4, outputLevel, kNaN, 0.625},
    {3, seqTiming, 0.5, 0.5},
    {3, seqTiming, 0.49, 0.0},
    {3, seqTiming, 1.0, 0.5},
    {1, ampAttack, 0.0, 0.0},        // 0.002 s clamps to 0.005 s
    {1, ampAttack, 1.0, 1.0},        // 20 s clamps to 5 s
    {0, fineTune, 1.0, 400.0 / 600.0},  // 100 ct of -300..300
    {1, pitchBend, 0.0, 0.3},        // -2 st of -5..5
    {2, ampAttack, 0.3, 0.3},
    {5, outputLevel, 0.3, 0.3},
    {4, seqTiming, 0.3, 0.3},
    {1, osc1Gain, 0.3, 0.3},
};

TEST(ParamMigration, Cases) {
  for (const MigrationCase& c : kMigrationCases) {
    EXPECT_NEAR(migrateParamValue(c.version, c.id, c.x), c.expected, 1e-12)
        << "version " << c.version << " id " << c.id << " x " << c.x;
  }
  // 0.002 * 10000^0.5 = 0.2 s under the old range, re-normalised in 0.005..5 s.
  const double expected = std::log(0.2 / 0.005) / std::log(1000.0);
  // log(40) / log(1000) is about 0.534, so the middle of the old range moves up a little in the
  // new one.
  EXPECT_NEAR(migrateParamValue(1, filterRelease, 0.5), expected, 1e-12);
}

}  // namespace
}  // namespace vessin
