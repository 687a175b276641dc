// The "PRS1" chunk seam: what the VST3 controller and the CLAP state store for the presetter's
// selection, and the name rule that every bank and patch name passes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presetter/PresetterState.h"

using vessin::ui::decodePresetterState;
using vessin::ui::encodePresetterState;
using vessin::ui::PresetterState;
using vessin::ui::sanitizeName;

namespace {

// Builds a chunk by hand, independently of the encoder: four magic bytes, three 32-bit fields,
// then the name. n is written as given and never checked against name.size(), so a test can
// declare a length that does not match. magic must point to at least four characters.
std::vector<uint8_t> chunk(uint32_t slot, uint32_t autoRecall, uint32_t n, const std::string& name,
                           const char* magic = "PRS1") {
  std::vector<uint8_t> out(magic, magic + 4);
  for (uint32_t v : {slot, autoRecall, n}) {
    // Low byte first whatever the host's byte order: 0x80000001 becomes 01 00 00 80.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

}  // namespace

TEST(PresetterChunk, DefaultStateIsTwentyThreeBytes) {
  // 4 magic bytes, 12 bytes of fields (slot 50, auto recall 0, name length 7) and 7 of name, with
  // no terminator.
  const std::vector<uint8_t> expected = {'P', 'R', 'S', '1', 0x32, 0, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0,
                                         'F', 'A', 'C', 'T', 'O', 'R', 'Y'};
  EXPECT_EQ(encodePresetterState(PresetterState{}), expected);
}

TEST(PresetterChunk, RoundTripsSanitisedStates) {
  const PresetterState states[] = {
      {"A", 0, 0}, {"MY BANK", 99, 1}, {"TWELVE CHARS", 7, 0}, {"~!@#$%^&*()_", 42, 1}, {"FACTORY", 50, 0}};
  for (const PresetterState& s : states) {
    const std::vector<uint8_t> bytes = encodePresetterState(s);
    EXPECT_EQ(bytes.size(), 16 + s.bank_.size());
    // Starts with a bank and slot that no case uses, so a decode that returned true without
    // writing them would fail the comparison.
    PresetterState back{"OTHER", 3, 1};
    ASSERT_TRUE(decodePresetterState(bytes.data(), bytes.size(), back)) << s.bank_;
    EXPECT_EQ(back, s);
  }
}

TEST(PresetterChunk, AcceptsAndCleans) {
  struct Case {
    std::vector<uint8_t> bytes;
    PresetterState expected;
  };
  // The declared length ends the name after "live"; the eight bytes behind it must be ignored, not
  // refused.
  std::vector<uint8_t> trailing = chunk(99, 1, 4, "live");
  trailing.insert(trailing.end(), {'W', 'I', 'N', '1', 0, 0, 0, 0});
  // The 64-byte name is the longest accepted, and is then cut to 12 characters.
  const Case cases[] = {
      {chunk(5, 0, 14, "my  old bank \x01"), {"MY OLD BANK", 5, 0}},
      {chunk(50, 0, 7, "factory"), {"FACTORY", 50, 0}},
      {chunk(0, 1, 64, std::string(64, 'x')), {"XXXXXXXXXXXX", 0, 1}},
      {trailing, {"LIVE", 99, 1}},
  };
  for (const Case& c : cases) {
    PresetterState s{"OTHER", 3, 1};
    ASSERT_TRUE(decodePresetterState(c.bytes.data(), c.bytes.size(), s)) << c.expected.bank_;
    EXPECT_EQ(s, c.expected);
  }
}

// A refusal must return false and also leave the caller's state untouched, even when the bad field
// comes after valid ones.
TEST(PresetterChunk, RefusedChunksLeaveTheStateAlone) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> fifteen = chunk(1, 0, 0, "");
  fifteen.pop_back();
  // Still declares 5 name bytes but now carries 4.
  std::vector<uint8_t> oneShort = chunk(1, 0, 5, "BANKS");
  oneShort.pop_back();
  // Length 0xFFFFFFFF guards against wrap-around: 16 + n in 32 bits would give 15 and seem to fit.
  // The last three names are refused because nothing is left of them after cleaning.
  const Case cases[] = {
      {"15 bytes", fifteen},
      {"fourth magic byte", chunk(1, 0, 4, "BANK", "PRS2")},
      {"magic in lower case", chunk(1, 0, 4, "BANK", "prs1")},
      {"slot 100", chunk(100, 0, 4, "BANK")},
      {"slot with the high bit", chunk(0x80000001u, 0, 4, "BANK")},
      {"auto recall 2", chunk(1, 2, 4, "BANK")},
      {"name of 65 bytes", chunk(1, 0, 65, std::string(65, 'A'))},
      {"name one byte longer than what follows", oneShort},
      {"length far beyond the bytes", chunk(1, 0, 0xFFFFFFFFu, "BANK")},
      {"empty name", chunk(1, 0, 0, "")},
      {"only spaces and control bytes", chunk(1, 0, 6, " \t\x7F  \x1B")},
      {"only non-ASCII bytes", chunk(1, 0, 4, "\xC3\xA9\xC3\xA9")},
  };
  const PresetterState before{"KEEP ME", 12, 1};
  for (const Case& c : cases) {
    PresetterState s = before;
    EXPECT_FALSE(decodePresetterState(c.bytes.data(), c.bytes.size(), s)) << c.what;
    EXPECT_EQ(s, before) << c.what;
  }
  PresetterState s = before;
  // The size alone would pass the header check, so the null pointer itself has to be refused.
  EXPECT_FALSE(decodePresetterState(nullptr, 64, s));
  EXPECT_EQ(s, before);
}

TEST(SanitizeName, Table) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"", 12, ""},
      {"   ", 12, ""},
      {"  lead and  double  ", 20, "LEAD AND DOUBLE"},
      {"tab\there", 12, "TABHERE"},
      {"caf\xC3\xA9 au lait", 12, "CAF AU LAIT"},
      {"abcdefghijklmnopqrst", 14, "ABCDEFGHIJKLMN"},
      {"eleven char x", 12, "ELEVEN CHAR"},  // cut inside, then the trailing space goes
      {"mixed.Case-1 ~", 14, "MIXED.CASE-1 ~"},
      {"x", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitizeName(c.text, c.max), c.expected) << c.text;
    // Cleaning a cleaned name must change nothing, otherwise a stored name could differ after
    // being read back.
    EXPECT_EQ(sanitizeName(c.expected, c.max), c.expected) << "not idempotent: " << c.text;
  }
}
