// The bank text seam: the exact text the writer produces, the strict reader's accept/reject
// table, the number text in both directions and its independence of the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "presetter/BankFile.h"

using namespace vessin;
using namespace vessin::ui;

namespace {

// The key lines that stand between PATCH and END for a default patch, 25 of them in bankKeys
// order. The text is compared byte for byte, so a changed default, a moved key or another number
// format fails the exact test, while the reader table reuses it as a valid patch body.
constexpr const char* kDefaultPatchLines =
    "chorus 1\nosc1Gain 0.8\nosc1Shape 5\nosc1Octave 0\nosc2Gain 0.6\nosc2Shape 5\nosc2Octave 0\n"
    "osc3Gain 0.6\nosc3Shape 4\nosc3Octave 0\nmodRate 5\nmodDepth 0\nmodDestination 0\n"
    "filterCutoff 20000\nfilterEnvAmount 0\nfilterResonance 0\nfilterAttack 0.005\nfilterDecay 0.6\n"
    "filterSustain 0.3\nfilterRelease 0.5\nampAttack 0.005\nampDecay 0.4\nampSustain 0.8\n"
    "ampRelease 0.5\noutputLevel 0\n";

// A linear search for the position that serves as the index into Patch::values_. A miss gives
// kBankKeyCount, which the callers use unchecked as an index, so the id must be in bankKeys.
size_t indexOf(ParamId id) {
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    if (bankKeys[i] == id) return i;
  }
  return kBankKeyCount;
}

// Switches the C and C++ global locales to a comma-decimal one for the scope.
class CommaLocale {
 public:
  // A null locale asks for the current one without changing it. The answer lives in storage that a
  // later setlocale call may overwrite, so it is copied before the switch.
  CommaLocale() : savedC_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // std::locale throws for a name that is not installed, so it is built only after setlocale has
    // accepted the same name. global() hands back the previous C++ locale, which the destructor
    // needs.
    if (ok_) savedCpp_ = std::locale::global(std::locale("de_DE.UTF-8"));
  }
  // Setting a named C++ global locale also sets the C locale, so the saved C locale has to go back
  // last.
  ~CommaLocale() {
    if (ok_) std::locale::global(savedCpp_);
    std::setlocale(LC_ALL, savedC_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string savedC_;
  std::locale savedCpp_;
  bool ok_ = false;
};

}  // namespace

// A key's position is both its index in values_ and its place in the written text, so a reordered
// table would change what the writer produces.
TEST(BankKeys, PinnedOrderAndWords) {
  const char* expected[kBankKeyCount] = {
      "chorus",       "osc1Gain",      "osc1Shape",   "osc1Octave",     "osc2Gain",      "osc2Shape",
      "osc2Octave",   "osc3Gain",      "osc3Shape",   "osc3Octave",     "modRate",       "modDepth",
      "modDestination", "filterCutoff", "filterEnvAmount", "filterResonance", "filterAttack", "filterDecay",
      "filterSustain", "filterRelease", "ampAttack",  "ampDecay",       "ampSustain",    "ampRelease",
      "outputLevel"};
  // A word missing at the end of the list would leave a null pointer in the array, and
  // EXPECT_STREQ fails when just one side is null.
  for (size_t i = 0; i < kBankKeyCount; ++i) EXPECT_STREQ(paramKeyWord(bankKeys[i]), expected[i]) << i;
}

TEST(BankText, DefaultPatchInSlotZeroExactly) {
  Bank bank;
  bank.name_ = "MY BANK";
  // The default patch has an empty name, so its PATCH line ends in the space that follows the two
  // slot digits.
  bank.slots_[0] = defaultPatch();
  const std::string text = writeBankText(bank);
  EXPECT_EQ(text, std::string("VESSIN KOVA BANK 1\nNAME MY BANK\nPATCH 00 \n") + kDefaultPatchLines + "END\n");
  Bank back;
  ASSERT_TRUE(readBankText(text, back));
  EXPECT_EQ(back, bank);

  // Slots that hold no patch write nothing, which leaves just the header and the NAME line.
  Bank empty;
  empty.name_ = "EMPTY ONE";
  EXPECT_EQ(writeBankText(empty), "VESSIN KOVA BANK 1\nNAME EMPTY ONE\n");
}

TEST(BankText, NumberTextIsShortestOfPrecisionFifteenToSeventeen) {
  struct Case {
    double value;
    const char* text;
  };
  // Fewer digits are right only if they read back as the same double. 0.1 + 0.2 prints as 0.3 with
  // 15 or 16 digits, which is a different double, so it needs 17; the smallest denormal already
  // comes back from 15.
  const Case cases[] = {
      {0.8, "0.8"},
      {20000, "20000"},
      {-60, "-60"},
      {0.005, "0.005"},
      {1.0 / 3.0, "0.3333333333333333"},     // 16 digits
      {0.1 + 0.2, "0.30000000000000004"},   // 17 digits
      {1e-5, "1e-05"},                       // "%g" switches to exponent form below 1e-4
      {1e15, "1e+15"},                       // and at 10^precision
      {123456789012345.0, "123456789012345"},
      {-0.0, "-0"},
      {4.9406564584124654e-324, "4.94065645841247e-324"},  // the smallest denormal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text);
    // No row has the value 0.5, so a parse that reports success without writing its result is
    // caught.
    double back = 0.5;
    ASSERT_TRUE(parseNumber(c.text, back)) << c.text;
    EXPECT_EQ(back, c.value) << c.text;
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost minus sign.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << c.text;
  }
}

TEST(BankText, ParseNumberTable) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // The whole text has to be one number: leading blanks and a trailing space or CR pass, other
  // leftovers do not. Too large is refused, too small becomes zero. The smallest denormal is about
  // 4.94e-324, so 2e-324 lies below half of it and rounds to 0, while 3e-324 rounds up to it.
  const Case cases[] = {
      {"1.5", true, 1.5},        {"  \t1.5", true, 1.5}, {"+2", true, 2},      {"-0.5e1", true, -5},
      {".5", true, 0.5},         {"5.", true, 5},        {"1E+2 \r", true, 100}, {"007", true, 7},
      {"", false, 0},            {"  ", false, 0},       {"abc", false, 0},    {"1,5", false, 0},
      {"inf", false, 0},         {"-infinity", false, 0}, {"nan", false, 0},   {"1e999", false, 0},
      {"0x10", false, 0},        {"1e", false, 0},       {"1e+", false, 0},    {"1.2.3", false, 0},
      {"--1", false, 0},         {"+-1", false, 0},      {"1 2", false, 0},    {".", false, 0},
      {"e5", false, 0},          {"- 1", false, 0},      {"1x", false, 0},
      // Too small for a double: 0 (with its sign), as a classic-locale stream reads it; the
      // smallest denormals and 1e-307 are doubles of their own.
      {"1e-400", true, 0},       {"-1e-400", true, -0.0}, {"0.0000001e-320", true, 0}, {"2e-324", true, 0},
      {"0.0000001e-300", true, 1e-307}, {"3e-324", true, 4.9406564584124654e-324},
  };
  for (const Case& c : cases) {
    // A marker that no row parses to. It must survive a refused text, which shows that failure
    // leaves the output as it was.
    double out = -777.0;
    EXPECT_EQ(parseNumber(c.text, out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.value : -777.0) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(std::signbit(out), std::signbit(c.value)) << '"' << c.text << '"';
    }
  }
}

TEST(BankText, ReaderAcceptsAndRejects) {
  // The valid start shared by many rows, so that what follows it decides the result.
  const std::string head = "VESSIN KOVA BANK 1\nNAME live\n";
  const std::string patch03 = std::string("PATCH 03 first\n") + kDefaultPatchLines + "END\n";
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  // The layout is strict, down to a trailing space after the header or END, but the keys are open:
  // an unknown key passes as long as its value is a number. That lets a text with extra keys load,
  // while a word as value still fails the whole text.
  const Case cases[] = {
      {"header and name only", head, true},
      {"no final line feed", "VESSIN KOVA BANK 1\nNAME live", true},
      {"CR LF line ends", "VESSIN KOVA BANK 1\r\nNAME live\r\nPATCH 01 x\r\nchorus 2\r\nEND\r\n", true},
      {"empty lines everywhere", head + "\n\nPATCH 01 x\n\nchorus 2\n\nEND\n\n", true},
      {"unknown key with a number", head + "PATCH 01 x\nsomeKey 3\nEND\n", true},
      {"key of a row outside the patch", head + "PATCH 01 x\nglideTime 1\nEND\n", true},
      {"two patches in one slot", head + patch03 + "PATCH 03 second\nEND\n", true},
      {"any character after the digits", head + "PATCH 07#odd\nEND\n", true},
      {"empty text", "", false},
      {"header only", "VESSIN KOVA BANK 1\n", false},
      {"header with a trailing space", "VESSIN KOVA BANK 1 \nNAME live\n", false},
      {"header of another version", "VESSIN KOVA BANK 2\nNAME live\n", false},
      {"header in lower case", "vessin kova bank 1\nNAME live\n", false},
      {"empty line before the header", "\nVESSIN KOVA BANK 1\nNAME live\n", false},
      {"NAME without its space", "VESSIN KOVA BANK 1\nNAME\n", false},
      {"name empty after cleaning", "VESSIN KOVA BANK 1\nNAME  \t \n", false},
      {"name FACTORY", "VESSIN KOVA BANK 1\nNAME factory\n", false},
      {"name FACTORY after cleaning", "VESSIN KOVA BANK 1\nNAME  Fac\x01tory \n", false},
      {"unknown key with a word", head + "PATCH 01 x\nsomeKey abc\nEND\n", false},
      {"known key with a word", head + "PATCH 01 x\nchorus fast\nEND\n", false},
      {"value too small for a double", head + "PATCH 01 x\nosc1Gain 1e-400\nEND\n", true},
      {"value 1e999", head + "PATCH 01 x\nfilterCutoff 1e999\nEND\n", false},
      {"value inf", head + "PATCH 01 x\nfilterCutoff inf\nEND\n", false},
      {"value missing", head + "PATCH 01 x\nchorus \nEND\n", false},
      {"line without a space", head + "PATCH 01 x\nchorus\nEND\n", false},
      {"one-digit slot", head + "PATCH 3 x\nEND\n", false},
      {"slot with a letter", head + "PATCH 0a x\nEND\n", false},
      {"PATCH line of seven characters", head + "PATCH 0\nEND\n", false},
      {"PATCH inside a patch", head + "PATCH 01 x\nPATCH 02 y\nEND\n", false},
      {"END outside a patch", head + "END\n", false},
      {"END with a trailing space", head + "PATCH 01 x\nEND \n", false},
      {"patch without END", head + "PATCH 01 x\nchorus 2\n", false},
      {"stray line outside a patch", head + "chorus 2\n", false},
      {"PATCH without its space", head + "PATCH01 x\nEND\n", false},
  };
  for (const Case& c : cases) {
    Bank out;
    // The target starts with a name and a filled slot, so a reader that clears it or fills part of
    // it before finding the fault is caught below.
    out.name_ = "UNTOUCHED";
    out.slots_[9] = defaultPatch();
    const Bank before = out;
    EXPECT_EQ(readBankText(c.text, out), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(out, before) << c.what;
    }
  }
}

TEST(BankText, ReaderFillsSlotsAndClamps) {
  // Slot 3 comes twice, outputLevel comes twice within one block, and two values lie outside their
  // range. The last two PATCH lines try the shortest form and a separator that is no space.
  const std::string text =
      "VESSIN KOVA BANK 1\nNAME  my  live  bank set\n"
      "PATCH 03 first\nchorus 2\nEND\n"
      "PATCH 03 second  name is long\nfilterCutoff 99999\nampSustain -1\noutputLevel 1\noutputLevel -3.5\n"
      "osc1Shape 2.5\nEND\n"
      "PATCH 99\nEND\n"
      "PATCH 42~\nEND\n";
  Bank bank;
  ASSERT_TRUE(readBankText(text, bank));
  // Names are put in upper case, runs of spaces become one, and what is too long is cut: "SET" is
  // dropped here, "LONG" from the patch name below.
  EXPECT_EQ(bank.name_, "MY LIVE BANK");
  const Patch& p = bank.slots_[3];
  ASSERT_TRUE(p.valid_);
  EXPECT_EQ(p.name_, "SECOND NAME IS");
  // The first block set chorus to 2. Getting 1 back shows that a repeated slot is replaced as a
  // whole, not merged.
  EXPECT_EQ(p.values_[indexOf(chorus)], 1.0) << "the second block starts from the defaults";
  EXPECT_EQ(p.values_[indexOf(filterCutoff)], 20000.0);
  EXPECT_EQ(p.values_[indexOf(ampSustain)], 0.0);
  EXPECT_EQ(p.values_[indexOf(outputLevel)], -3.5) << "the later of two values";
  EXPECT_EQ(p.values_[indexOf(osc1Shape)], 2.5) << "values are clamped, never rounded";
  EXPECT_TRUE(bank.slots_[99].valid_);
  EXPECT_EQ(bank.slots_[99].name_, "");
  EXPECT_TRUE(bank.slots_[42].valid_);
  // The name starts after the ninth character, whatever that is, so the ~ is skipped as the
  // separator and does not become part of the name.
  EXPECT_EQ(bank.slots_[42].name_, "");
  // Counting the filled slots shows that 3, 42 and 99 are the only ones touched.
  int valid = 0;
  for (const Patch& slot : bank.slots_) valid += slot.valid_ ? 1 : 0;
  EXPECT_EQ(valid, 3);
}

// Whatever the process locale, the text uses full stops and reads back; writing what was read
// gives the same bytes.
TEST(BankText, WriteReadWriteIsByteIdenticalInAnyLocale) {
  Bank bank;
  bank.name_ = "ODD VALUES";
  Patch odd = defaultPatch();
  odd.name_ = "THIRDS ~!";
  // These values break if digits are lost: 20.000000000000004 is the double just above 20 and
  // would collapse to 20 with 16 digits.
  odd.values_[indexOf(osc1Gain)] = 1.0 / 3.0;
  odd.values_[indexOf(filterCutoff)] = 20.000000000000004;
  odd.values_[indexOf(filterResonance)] = std::numeric_limits<double>::denorm_min();
  odd.values_[indexOf(outputLevel)] = -59.99999999999999;
  odd.values_[indexOf(modRate)] = 0.1 * std::pow(300.0, 0.7);
  // The first and the last slot are both used, so a loop that stops one short at either end shows
  // up.
  bank.slots_[0] = odd;
  bank.slots_[57] = defaultPatch();
  bank.slots_[99] = odd;

  // The reference is written before the locale changes; made later, it could hold the same commas
  // as the text it is compared with.
  const std::string classic = writeBankText(bank);
  CommaLocale comma;
  // A missing locale has to fail the test: without the switch, the checks below would compare
  // classic text with classic text and prove nothing.
  ASSERT_TRUE(comma.ok()) << "locale de_DE.UTF-8 is not installed (scripts/deps.sh test makes it)";
  ASSERT_EQ(writeBankText(bank), classic);
  EXPECT_NE(classic.find("osc1Gain 0.3333333333333333\n"), std::string::npos);
  // Neither the names nor the key words contain a comma, so one found here could only be a decimal
  // comma.
  EXPECT_EQ(classic.find(','), std::string::npos);

  // The comma locale is in force until the end of the test, so reading and the second writing run
  // under it too.
  Bank back;
  ASSERT_TRUE(readBankText(classic, back));
  EXPECT_EQ(back, bank);
  EXPECT_EQ(writeBankText(back), classic);
  double v = 0;
  EXPECT_TRUE(parseNumber("0.5", v));
  EXPECT_EQ(v, 0.5);
  // The locale's own decimal form must be refused, or a bank file would mean different things on
  // different machines.
  EXPECT_FALSE(parseNumber("0,5", v));
}
