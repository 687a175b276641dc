// The "WIN1" block: what encodeWindowState writes and what decodeWindowState accepts or refuses.
#include "ui/window/WindowState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using vessin::ui::decodeWindowState;
using vessin::ui::encodeWindowState;
using vessin::ui::WindowState;

namespace {

// Builds a block by hand instead of through encodeWindowState, so the tests can feed the decoder
// layouts and scales that are out of range. Both fields go in low byte first by shifting, whatever
// the machine's own byte order: 1.0f has the bits 0x3F800000 and becomes 00 00 80 3F.
std::vector<uint8_t> block(uint32_t layout, float scale) {
  std::vector<uint8_t> b = {'W', 'I', 'N', '1'};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(layout >> (8 * i)));
  uint32_t bits;
  std::memcpy(&bits, &scale, 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return b;
}

}  // namespace

TEST(WindowStateBlock, DefaultStateEncodesAsMagicZeroAndOne) {
  const auto bytes = encodeWindowState(WindowState{});
  const uint8_t expected[12] = {'W', 'I', 'N', '1', 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 12));
}

TEST(WindowStateBlock, RoundTripsBothLayoutsAndTheScaleBounds) {
  for (const WindowState s : {WindowState{0, 1.0f}, WindowState{1, 1.5f}, WindowState{1, 1.25f}}) {
    const auto bytes = encodeWindowState(s);
    // Starts at a scale that none of the cases has, so a decode that returned true without writing
    // would fail the comparison.
    WindowState back{0, 1.3f};
    ASSERT_TRUE(decodeWindowState(bytes.data(), bytes.size(), back));
    EXPECT_EQ(s, back);
  }
}

TEST(WindowStateBlock, MalformedBlocksLeaveTheStateUnchanged) {
  std::vector<uint8_t> short11 = block(0, 1.0f);
  short11.pop_back();
  std::vector<std::vector<uint8_t>> bad = {
      {},
      short11,
      block(2, 1.0f),
      block(0xFFFFFFFFu, 1.0f),
      block(0, 1.6f),
      block(0, 0.99f),
      block(0, std::numeric_limits<float>::quiet_NaN()),
      block(0, std::numeric_limits<float>::infinity()),
  };
  std::vector<uint8_t> wrongMagic = block(0, 1.0f);
  wrongMagic[3] = '2';
  bad.push_back(wrongMagic);
  for (const auto& b : bad) {
    // Neither layout 1 nor scale 1.2 occurs in the bad blocks, so a decoder that stored one field
    // before refusing the other would show here.
    WindowState state{1, 1.2f};
    EXPECT_FALSE(decodeWindowState(b.data(), b.size(), state)) << "size " << b.size();
    EXPECT_EQ((WindowState{1, 1.2f}), state);
  }
  // The size is a full block's, so the refusal rests on the null pointer alone.
  WindowState state{1, 1.2f};
  EXPECT_FALSE(decodeWindowState(nullptr, 12, state));
  EXPECT_EQ((WindowState{1, 1.2f}), state);
}

TEST(WindowStateBlock, TrailingBytesAreNotRead) {
  std::vector<uint8_t> b = block(1, 1.1f);
  // Makes 16 bytes: a longer buffer is accepted and its first 12 bytes decide the result.
  b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  WindowState state;
  ASSERT_TRUE(decodeWindowState(b.data(), b.size(), state));
  EXPECT_EQ((WindowState{1, 1.1f}), state);
}
