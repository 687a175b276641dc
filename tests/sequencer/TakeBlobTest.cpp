// Seam: the take blob byte format (writeTakeBlob / readTakeBlob).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/TakeBlob.h"

namespace vessin {
namespace {

// Checks the take blob format in both directions: a fixed take is written and compared with
// literal bytes, read back, and then damaged at known offsets. The tests share smallTake as their
// reference and patch to overwrite single fields of its blob. A version 2 blob has a 44-byte
// header, with the version at byte 4, flags at 8, start beat at 12, bars at 36 and event count at
// 40, and then 16 bytes per event. Offsets in the edits follow from this layout, so a format
// change must be carried through them.
Take smallTake() {
  Take t;
  t.events_ = {{-3, 0, TakeEvent::noteOn, 60, 100, 0}, {0x100000, 0, TakeEvent::noteOff, 60, 0, 0},
               {0x100000, kModeEventIndex, TakeEvent::toMono, 0, 0, 0}};
  t.count_ = 3;
  t.endTick_ = 0x200000;
  t.synced_ = 1;
  t.startBeat_ = 4.0;
  t.mono_ = 0;
  t.osc2Interval_ = -12;
  t.osc3Interval_ = 7;
  t.noteCount_ = 1;
  t.bars_ = 2;
  t.valid_ = 1;
  t.generation_ = 42;
  return t;
}

// Copies the bytes with memcpy because fields such as the start beat at offset 12 need not be
// aligned for their type. Callers name T explicitly, since its size decides how many bytes are
// overwritten, and at + sizeof v must stay within the vector.
template <typename T>
void patch(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

TEST(TakeBlob, GoldenBytesOfASmallTake) {
  const std::vector<uint8_t> expected = {
      'V', 'K', 'T', 'K', 2, 0, 0, 0,   // magic, version 2
      1, 0, 0, 0,                       // flags: synced
      0, 0, 0, 0, 0, 0, 0x10, 0x40,     // startBeat_ 4.0
      0, 0, 0x20, 0, 0, 0, 0, 0,        // endTick_ 2^21
      0xF4, 0xFF, 0xFF, 0xFF,           // osc2Interval_ -12
      7, 0, 0, 0,                       // osc3Interval_ 7
      2, 0, 0, 0,                       // bars_ 2
      3, 0, 0, 0,                       // count 3
      0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 60, 100, 0,  // -3, note on 60
      0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 60, 0, 0,                         // 2^20, note off
      0, 0, 0x10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,              // to mono
  };
  // noteCount_, valid_ and generation_ have no bytes in the expected blob.
  EXPECT_EQ(writeTakeBlob(smallTake()), expected);
}

TEST(TakeBlob, RoundTripDerivesGenerationNoteCountAndValid) {
  Take t = smallTake();
  t.mono_ = 1;
  t.noteCount_ = 99;  // not stored: the reader recomputes it
  const auto bytes = writeTakeBlob(t);
  Take back;
  ASSERT_TRUE(readTakeBlob(bytes.data(), bytes.size(), back));
  // The source take has generation 42; the blob does not carry it, so the read take gets 0.
  EXPECT_EQ(back.generation_, 0u);
  EXPECT_EQ(back.events_, t.events_);
  EXPECT_EQ(back.count_, 3u);
  EXPECT_EQ(back.endTick_, t.endTick_);
  EXPECT_EQ(back.synced_, 1);
  EXPECT_EQ(back.mono_, 1);
  EXPECT_EQ(back.startBeat_, 4.0);
  EXPECT_EQ(back.osc2Interval_, -12);
  EXPECT_EQ(back.osc3Interval_, 7);
  EXPECT_EQ(back.bars_, 2);
  EXPECT_EQ(back.noteCount_, 1);
  EXPECT_EQ(back.valid_, 1);
}

TEST(TakeBlob, InvalidTakeWritesNothingAndNothingReadsAsFailure) {
  Take t = smallTake();
  t.valid_ = 0;
  EXPECT_TRUE(writeTakeBlob(t).empty());
  // Filled beforehand, so that a failed read which cleared the take would show in the count below.
  Take out = smallTake();
  EXPECT_FALSE(readTakeBlob(nullptr, 0, out));
  EXPECT_EQ(out.count_, 3u);
}

TEST(TakeBlob, WriterBoundsTheCountByTheEventsHeld) {
  Take t = smallTake();
  t.count_ = 9000;  // more than the vector holds and than a blob may carry
  const auto bytes = writeTakeBlob(t);
  EXPECT_EQ(bytes.size(), 44u + 3 * 16);
  Take back;
  EXPECT_TRUE(readTakeBlob(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.count_, 3u);
}

TEST(TakeBlob, VersionOneHasNoBars) {
  auto v2 = writeTakeBlob(smallTake());
  // Bytes 0 to 35 are common to both versions. Without the four bytes of bars_ the event count
  // moves from offset 40 to 36.
  std::vector<uint8_t> v1(v2.begin(), v2.begin() + 36);
  v1.insert(v1.end(), v2.begin() + 40, v2.end());  // drop bars_
  patch<uint32_t>(v1, 4, 1);
  Take back;
  ASSERT_TRUE(readTakeBlob(v1.data(), v1.size(), back));
  EXPECT_EQ(back.bars_, 0);
  EXPECT_EQ(back.count_, 3u);
  EXPECT_EQ(back.events_, smallTake().events_);
}

TEST(TakeBlob, EdgesThatAreAccepted) {
  // Full size: 8192 events in exactly 131,116 bytes.
  Take big;
  big.events_.resize(8192);
  // Each pair is a note on and its note off at the same time and index: k = 6 and 7 both give time
  // 3, index 3. Half of the 8192 events are note ons, hence the 4096 notes expected below.
  for (int k = 0; k < 8192; ++k) big.events_[k] = {k / 2, static_cast<uint32_t>(k / 2), uint8_t(k % 2), 64, 0, 0};
  big.count_ = 8192;
  big.valid_ = 1;
  auto full = writeTakeBlob(big);
  ASSERT_EQ(full.size(), kTakeBlobMaxBytes);
  Take back;
  EXPECT_TRUE(readTakeBlob(full.data(), full.size(), back));
  EXPECT_EQ(back.count_, 8192u);
  EXPECT_EQ(back.noteCount_, 4096);

  auto b = writeTakeBlob(smallTake());
  struct Case { const char* name; void (*edit)(std::vector<uint8_t>&); };
  // Each edit touches a boundary the reader must tolerate. Bars need not be a power of two,
  // unknown flag bits are ignored, and bytes after the last event are skipped. Offset 60 is the
  // second event's time; -3 there equals the first event's, so times may repeat but not fall.
  const Case cases[] = {
      {"bars 3", [](std::vector<uint8_t>& v) { patch<int32_t>(v, 36, 3); }},
      {"every flag bit", [](std::vector<uint8_t>& v) { patch<uint32_t>(v, 8, 0xFFFFFFFFu); }},
      {"equal times", [](std::vector<uint8_t>& v) { patch<int64_t>(v, 60, -3); }},
      {"trailing bytes", [](std::vector<uint8_t>& v) { v.push_back(0xAB); v.push_back(1); }},
      {"zero events", [](std::vector<uint8_t>& v) { v.resize(44); patch<uint32_t>(v, 40, 0); }},
  };
  for (const Case& c : cases) {
    auto v = b;
    c.edit(v);
    Take t;
    EXPECT_TRUE(readTakeBlob(v.data(), v.size(), t)) << c.name;
  }
  auto flags = b;
  patch<uint32_t>(flags, 8, 0xFFFFFFFFu);
  ASSERT_TRUE(readTakeBlob(flags.data(), flags.size(), back));
  EXPECT_EQ(back.synced_, 1);
  EXPECT_EQ(back.mono_, 1);
  auto empty = b;
  empty.resize(44);
  patch<uint32_t>(empty, 40, 0);
  ASSERT_TRUE(readTakeBlob(empty.data(), empty.size(), back));
  // Reading succeeds although the take has no events, so a true result alone does not mean that
  // the take is valid.
  EXPECT_EQ(back.valid_, 0);
  EXPECT_EQ(back.count_, 0u);
}

TEST(TakeBlob, MalformedBlobsFailAndLeaveTheTakeUntouched) {
  const auto good = writeTakeBlob(smallTake());
  struct Case { std::string name; std::vector<uint8_t> bytes; };
  std::vector<Case> cases;
  // Starts each case from a fresh copy of the good blob, so that one edit cannot hide behind
  // another.
  auto edited = [&](const char* name, auto edit) {
    auto v = good;
    edit(v);
    cases.push_back({name, v});
  };
  edited("short magic", [](auto& v) { v.resize(7); });
  edited("bad magic", [](auto& v) { v[3] = 'X'; });
  edited("version 0", [](auto& v) { patch<uint32_t>(v, 4, 0); });
  edited("version 3", [](auto& v) { patch<uint32_t>(v, 4, 3); });
  edited("header cut at 35", [](auto& v) { v.resize(35); });
  edited("v2 header without bars", [](auto& v) { v.resize(39); });
  edited("no event count", [](auto& v) { v.resize(43); });
  edited("8193 events", [](auto& v) { patch<uint32_t>(v, 40, 8193); });
  // Leaves 91 bytes where a count of 3 calls for 44 + 3 * 16 = 92.
  edited("short last event", [](auto& v) { v.pop_back(); });
  edited("NaN start beat", [](auto& v) { patch<double>(v, 12, std::nan("")); });
  edited("infinite start beat", [](auto& v) { patch<double>(v, 12, std::numeric_limits<double>::infinity()); });
  edited("bars -1", [](auto& v) { patch<int32_t>(v, 36, -1); });
  edited("bars 17", [](auto& v) { patch<int32_t>(v, 36, 17); });
  // The type byte of the second event: header, one whole event, then 12 bytes of time and index.
  edited("type 4", [](auto& v) { v[44 + 16 + 12] = 4; });
  edited("note 128", [](auto& v) { v[44 + 13] = 128; });
  // Gives the third event time 5, below the 2^20 of the second.
  edited("decreasing times", [](auto& v) { patch<int64_t>(v, 44 + 32, 5); });
  {
    auto v = good;
    std::vector<uint8_t> v1(v.begin(), v.begin() + 36);
    patch<uint32_t>(v1, 4, 1);
    cases.push_back({"v1 without event count", v1});
  }
  for (const Case& c : cases) {
    // The output starts with generation 42 and 2 bars, so a reader that stored fields before it
    // had checked the whole blob would fail here.
    Take out = smallTake();
    EXPECT_FALSE(readTakeBlob(c.bytes.data(), c.bytes.size(), out)) << c.name;
    EXPECT_EQ(out.generation_, 42u) << c.name;
    EXPECT_EQ(out.events_, smallTake().events_) << c.name;
    EXPECT_EQ(out.bars_, 2) << c.name;
  }
}

}  // namespace
}  // namespace vessin
