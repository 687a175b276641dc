// The state seam: the bytes a CLAP host saves and restores, written and read through the state
// extension with memory streams; malformed, truncated and oversized states, short and failing
// streams, and the take that travels with the state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "presetter/PresetterState.h"
#include "tests/clap/FakeHost.h"
#include "tests/clap/ReferenceEngine.h"
#include "tests/support/StateTakes.h"
#include "ui/window/WindowState.h"

namespace vessin::clapplugin::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<uint32_t, double>>;

void putU32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

uint32_t getU32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(b.at(at + k)) << (8 * k);
  return v;
}

double getF64(const Bytes& b, size_t at) {
  uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(b.at(at + k)) << (8 * k);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void putPart(Bytes& b, const Bytes& part) {
  putU32(b, static_cast<uint32_t>(part.size()));
  b.insert(b.end(), part.begin(), part.end());
}

Pairs defaultPairs() {
  Pairs pairs;
  for (uint32_t id = 0; id < kParamCount; ++id) pairs.emplace_back(id, paramTable[id].defaultNormalized());
  return pairs;
}

/// A state as a host might hold it; a part left out is not written at all.
Bytes buildState(uint32_t version, const Pairs& pairs, std::optional<Bytes> take, std::optional<Bytes> presetter,
                 std::optional<Bytes> window, std::optional<uint32_t> count = std::nullopt) {
  Bytes b;
  putU32(b, version);
  putU32(b, count.value_or(static_cast<uint32_t>(pairs.size())));
  for (const auto& [id, value] : pairs) {
    putU32(b, id);
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  if (take) putPart(b, *take);
  if (presetter) putPart(b, *presetter);
  if (window) putPart(b, *window);
  return b;
}

Bytes bytesOf(const ui::WindowState& w) {
  const auto block = ui::encodeWindowState(w);
  return Bytes(block.begin(), block.end());
}

/// A short valid take: two notes over two steps.
Take sampleTake() {
  Take take;
  take.events_ = {
      {0, 0, TakeEvent::noteOn, 60, 100, 0},
      {kTicksPerStep / 2, 0, TakeEvent::noteOff, 60, 0, 0},
      {kTicksPerStep, 1, TakeEvent::noteOn, 67, 90, 0},
      {kTicksPerStep + kTicksPerStep / 2, 1, TakeEvent::noteOff, 67, 0, 0},
  };
  take.count_ = 4;
  take.endTick_ = 2 * kTicksPerStep;
  take.osc2Interval_ = 7;
  take.osc3Interval_ = -5;
  take.noteCount_ = 2;
  take.valid_ = 1;
  return take;
}

const ui::PresetterState kSelection{"MYBANK", 7, 1};
const ui::WindowState kCompact{1, 1.25f};

/// A full version-5 state with a take, a chosen selection and the compact layout.
Bytes richState() {
  Pairs pairs = defaultPairs();
  pairs[osc1Shape].second = 2.0 / 7.0;
  pairs[filterCutoff].second = 0.5;
  return buildState(5, pairs, writeTakeBlob(sampleTake()), ui::encodePresetterState(kSelection), bytesOf(kCompact));
}

TEST(ClapState, DefaultStateIs703Bytes) {
  FakeHost host;
  PluginInstance instance(host);
  const Bytes state = instance.save();
  // 8 + 54 x 12 + 4 + 0 + 4 + 23 + 4 + 12
  ASSERT_EQ(state.size(), 703u);
  EXPECT_EQ(getU32(state, 0), 5u);
  EXPECT_EQ(getU32(state, 4), 54u);
  for (uint32_t id = 0; id < 54; ++id) {
    EXPECT_EQ(getU32(state, 8 + 12 * id), id);
    EXPECT_EQ(getF64(state, 12 + 12 * id), paramTable[id].defaultNormalized()) << id;
  }
  EXPECT_EQ(getU32(state, 656), 0u);   // no take
  EXPECT_EQ(getU32(state, 660), 23u);  // "PRS1" chunk of "FACTORY", slot 50
  const Bytes prs = ui::encodePresetterState(ui::PresetterState{});
  EXPECT_EQ(Bytes(state.begin() + 664, state.begin() + 687), prs);
  EXPECT_EQ(getU32(state, 687), 12u);
  EXPECT_EQ(Bytes(state.begin() + 691, state.end()), bytesOf(ui::WindowState{}));
}

TEST(ClapState, SaveLoadSaveIsByteIdentical) {
  FakeHost host;
  PluginInstance source(host);
  InputEvents in;
  in.param(0, osc2Shape, 6.0);
  in.param(0, fineTune, 0.123456789);
  in.param(0, seqLength, 4.0);
  source.flush(&in, nullptr);
  source.object().editParam(glideTime, 0.77, 1);
  const Bytes saved = source.save();

  PluginInstance copy(host);
  ASSERT_TRUE(copy.load(saved));
  EXPECT_EQ(copy.save(), saved);
  EXPECT_EQ(copy.value(osc2Shape), 6.0);
  EXPECT_DOUBLE_EQ(copy.value(fineTune), 0.123456789);
  EXPECT_DOUBLE_EQ(copy.value(glideTime), 0.77);
}

TEST(ClapState, TheTakeAndBothSmallPartsTravelWithTheState) {
  FakeHost host;
  PluginInstance instance(host);
  const Bytes state = richState();
  ASSERT_TRUE(instance.load(state));
  EXPECT_EQ(instance.object().presetterState(), kSelection);
  EXPECT_EQ(instance.object().windowState(), kCompact);
  EXPECT_EQ(instance.value(osc1Shape), 2.0);
  EXPECT_EQ(host.rescans_, 1);
  EXPECT_EQ(host.lastRescanFlags_, CLAP_PARAM_RESCAN_VALUES);

  // Before any block the take exists only as the loaded bytes; they are saved again as they came.
  EXPECT_EQ(instance.save(), state);
  // Once a block has installed it, the recorder's copy is saved: the same bytes.
  ASSERT_TRUE(instance.activate(48000.0));
  AudioBlock block(64);
  instance.process(block);
  EXPECT_EQ(instance.save(), state);
  // And it survives another activation.
  instance.deactivate();
  ASSERT_TRUE(instance.activate(44100.0));
  EXPECT_EQ(instance.save(), state);
}

TEST(ClapState, ATakeWithEveryFieldSetTravelsByteIdentically) {
  // The recorder keeps every field the blob carries.
  const Bytes take = writeTakeBlob(statetest::takeWithEveryFieldSet());
  const Bytes state = buildState(5, defaultPairs(), take, ui::encodePresetterState(kSelection), bytesOf(kCompact));
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.load(state));
  ASSERT_TRUE(instance.activate(48000.0));
  AudioBlock block(64);
  instance.process(block);
  const Bytes saved = instance.save();
  EXPECT_EQ(saved, state);
  PluginInstance other(host);
  ASSERT_TRUE(other.load(saved));
  ASSERT_TRUE(other.activate(48000.0));
  AudioBlock again(64);
  other.process(again);
  EXPECT_EQ(other.save(), state);
}

TEST(ClapState, AnEmptyTakeInALoadedStateClearsTheCommittedOne) {
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.activate(48000.0));
  ASSERT_TRUE(instance.load(richState()));
  AudioBlock first(64);
  instance.process(first);
  ASSERT_GT(getU32(instance.save(), 656), 0u);

  // Version 2 has no take part: its parameters load and the committed take goes once installed.
  Pairs pairs = defaultPairs();
  pairs[osc3Gain].second = 0.1;
  ASSERT_TRUE(instance.load(buildState(2, pairs, std::nullopt, std::nullopt, std::nullopt)));
  EXPECT_DOUBLE_EQ(instance.value(osc3Gain), 0.1);
  EXPECT_EQ(getU32(instance.save(), 656), 0u);
  AudioBlock second(64);
  instance.process(second);
  EXPECT_EQ(getU32(instance.save(), 656), 0u);
  // The parts that were missing are the defaults.
  EXPECT_EQ(instance.object().presetterState(), ui::PresetterState{});
  EXPECT_EQ(instance.object().windowState(), ui::WindowState{});
}

TEST(ClapState, UnusablePairsAreSkippedAndMissingFollowValuesStartAtZero) {
  FakeHost host;
  PluginInstance instance(host);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Pairs pairs = {{osc1Gain, 0.3}, {filterKeyTrack, 0.2}, {60, 0.5}, {osc2Gain, 1.5}, {osc3Gain, nan},
                 {ampSustain, -0.1}, {followPocket, 0.75}, {filterEnvAmount, 1.0}};
  ASSERT_TRUE(instance.load(buildState(5, pairs, Bytes{}, std::nullopt, std::nullopt)));
  EXPECT_DOUBLE_EQ(instance.value(osc1Gain), 0.3);
  EXPECT_DOUBLE_EQ(instance.value(osc2Gain), 0.6);   // unchanged defaults
  EXPECT_DOUBLE_EQ(instance.value(osc3Gain), 0.6);
  EXPECT_DOUBLE_EQ(instance.value(ampSustain), 0.8);
  EXPECT_EQ(instance.value(filterEnvAmount), 1.0);
  EXPECT_DOUBLE_EQ(instance.object().paramValue(filterKeyTrack), 1.0);
  // Absent from the state: Follow Pull and Listen Accent load as 0, not their defaults.
  EXPECT_EQ(instance.value(followPull), 0.0);
  EXPECT_EQ(instance.value(listenAccent), 0.0);
  EXPECT_DOUBLE_EQ(instance.value(followPocket), 0.75);
}

TEST(ClapState, OlderVersionsAreMigrated) {
  FakeHost host;
  PluginInstance instance(host);
  // Version 4 stored Output Level over -60..0 dB: 1.0 was 0 dB, now 0.625.
  ASSERT_TRUE(instance.load(buildState(4, {{outputLevel, 1.0}}, Bytes{}, std::nullopt, std::nullopt)));
  EXPECT_DOUBLE_EQ(instance.value(outputLevel), 0.625);
  // Version 3 had two Seq Timing states: 0.5 (Played) stays Played.
  ASSERT_TRUE(instance.load(buildState(3, {{seqTiming, 0.5}}, Bytes{}, std::nullopt, std::nullopt)));
  EXPECT_EQ(instance.value(seqTiming), 1.0);
  // Version 1 has no take part and the old envelope range.
  ASSERT_TRUE(instance.load(buildState(1, {{ampAttack, 0.0}}, std::nullopt, std::nullopt, std::nullopt)));
  EXPECT_EQ(instance.value(ampAttack), 0.0);
}

TEST(ClapState, OptionalPartsFallBackToTheirDefaults) {
  FakeHost host;
  const Pairs pairs = defaultPairs();
  const Bytes prs = ui::encodePresetterState(kSelection);
  Bytes badPrs = prs;
  badPrs[0] = 'X';
  Bytes badWin = bytesOf(kCompact);
  badWin[4] = 3;  // layout 3
  struct Case {
    const char* what;
    Bytes state;
    ui::PresetterState presetter;
    ui::WindowState window;
  };
  Bytes trailing = buildState(5, pairs, Bytes{}, prs, bytesOf(kCompact));
  trailing.resize(trailing.size() + 40, 0xEE);
  const Case cases[] = {
      {"ends after the take", buildState(5, pairs, Bytes{}, std::nullopt, std::nullopt), {}, {}},
      {"presetter only", buildState(5, pairs, Bytes{}, prs, std::nullopt), kSelection, {}},
      {"presetter of 300 bytes skips both", buildState(5, pairs, Bytes{}, Bytes(300, 'P'), bytesOf(kCompact)), {}, {}},
      {"unreadable presetter, window still read", buildState(5, pairs, Bytes{}, badPrs, bytesOf(kCompact)), {}, kCompact},
      {"unreadable window", buildState(5, pairs, Bytes{}, prs, badWin), kSelection, {}},
      {"window part over 64 bytes", buildState(5, pairs, Bytes{}, prs, Bytes(65, 0)), kSelection, {}},
      {"trailing bytes are ignored", trailing, kSelection, kCompact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginInstance instance(host);
    ASSERT_TRUE(instance.load(c.state));
    EXPECT_EQ(instance.object().presetterState(), c.presetter);
    EXPECT_EQ(instance.object().windowState(), c.window);
  }
}

/// Loads bytes into an instance that holds richState() and checks the outcome: a refused state
/// changes nothing at all.
void expectLoad(const Bytes& bytes, bool accepted, const char* what) {
  SCOPED_TRACE(what);
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.load(richState()));
  const Bytes before = instance.save();
  const int rescans = host.rescans_;
  EXPECT_EQ(instance.load(bytes), accepted);
  if (!accepted) {
    EXPECT_EQ(instance.save(), before);
    EXPECT_EQ(host.rescans_, rescans);
    EXPECT_EQ(instance.object().presetterState(), kSelection);
    EXPECT_EQ(instance.object().windowState(), kCompact);
  }
}

TEST(ClapState, MalformedStatesAreRefusedWithNothingChanged) {
  const Pairs pairs = defaultPairs();
  const Pairs fewer(pairs.begin(), pairs.end() - 1);
  Bytes badBlob = writeTakeBlob(sampleTake());
  badBlob[0] = 'X';
  Bytes longTake = buildState(5, pairs, std::nullopt, std::nullopt, std::nullopt);
  putU32(longTake, 131117);
  longTake.resize(longTake.size() + 131117, 0);
  Bytes missingTakeBytes = buildState(5, pairs, std::nullopt, std::nullopt, std::nullopt);
  putU32(missingTakeBytes, 100);
  missingTakeBytes.resize(missingTakeBytes.size() + 99, 0);

  expectLoad({}, false, "empty");
  expectLoad({5, 0, 0, 0}, false, "shorter than 8 bytes");
  expectLoad(buildState(0, pairs, Bytes{}, std::nullopt, std::nullopt), false, "version 0");
  expectLoad(buildState(6, pairs, Bytes{}, std::nullopt, std::nullopt), false, "version 6");
  expectLoad(buildState(0xFFFFFFFF, pairs, Bytes{}, std::nullopt, std::nullopt), false, "version all bits");
  expectLoad(buildState(5, fewer, Bytes{}, std::nullopt, std::nullopt, 54), false, "54 pairs announced, 53 held");
  expectLoad(buildState(5, {}, std::nullopt, std::nullopt, std::nullopt, 0xFFFFFFFF), false, "huge pair count");
  expectLoad(buildState(5, pairs, std::nullopt, std::nullopt, std::nullopt), false, "version 5 without a take part");
  expectLoad(buildState(5, pairs, badBlob, std::nullopt, std::nullopt), false, "unreadable take blob");
  expectLoad(longTake, false, "take longer than a blob can be");
  expectLoad(missingTakeBytes, false, "take bytes missing");
  expectLoad(buildState(2, pairs, std::nullopt, std::nullopt, std::nullopt), true, "version 2 needs no take");
}

TEST(ClapState, EveryTruncationIsRefusedUntilTheTakeIsComplete) {
  const Bytes full = richState();
  const size_t takeEnd = 8 + 54 * 12 + 4 + writeTakeBlob(sampleTake()).size();
  for (size_t size = 0; size < full.size(); ++size) {
    FakeHost host;
    PluginInstance instance(host);
    const Bytes before = instance.save();
    const bool accepted = instance.load(Bytes(full.begin(), full.begin() + size));
    ASSERT_EQ(accepted, size >= takeEnd) << size;
    if (!accepted) {
      ASSERT_EQ(instance.save(), before) << size;
    }
  }
}

TEST(ClapState, CorruptedStatesLoadWholeOrNotAtAll) {
  // Deterministic corruption of a state with a take: a few bytes flipped, or the tail cut. A
  // refused state leaves everything as it was; an accepted one is applied whole, so saving it
  // and loading that again gives the same instance.
  const Bytes original = richState();
  FakeHost host;
  PluginInstance instance(host);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = original;
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < flips; ++k) bytes[next() % bytes.size()] ^= static_cast<uint8_t>(1 + next() % 255);
    if (round % 3 == 0) bytes.resize(next() % bytes.size());
    ASSERT_TRUE(instance.load(original));
    const Bytes before = instance.save();
    if (!instance.load(bytes)) {
      ASSERT_EQ(instance.save(), before) << round;
      ++refused;
      continue;
    }
    const Bytes saved = instance.save();
    ASSERT_TRUE(instance.load(saved)) << round;
    ASSERT_EQ(instance.save(), saved) << round;
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 3000);
}

TEST(ClapState, TheSizeLimit) {
  Bytes largest = richState();
  largest.resize(134092, 0);
  expectLoad(largest, true, "134,092 bytes");
  largest.push_back(0);
  expectLoad(largest, false, "134,093 bytes");
}

TEST(ClapState, StreamsThatReadOrWriteInPiecesOrFail) {
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.load(richState()));
  const Bytes expected = instance.save();
  const clap_plugin_state* state = instance.state();

  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4095}}) {
    MemoryStream out;
    out.chunk_ = chunk;
    ASSERT_TRUE(state->save(instance.plugin(), out.out())) << chunk;
    EXPECT_EQ(out.bytes_, expected);

    PluginInstance other(host);
    MemoryStream in(expected);
    in.chunk_ = chunk;
    ASSERT_TRUE(state->load(other.plugin(), in.in())) << chunk;
    EXPECT_EQ(other.save(), expected);
  }
  // A stream that writes nothing, fails, or claims more than it was given is a failed save.
  for (int64_t failure : {int64_t{0}, int64_t{-1}, int64_t{1} << 40}) {
    for (int after : {0, 1, 3}) {
      MemoryStream out;
      out.chunk_ = 100;
      out.failAfter_ = after;
      out.failValue_ = failure;
      EXPECT_FALSE(state->save(instance.plugin(), out.out())) << failure << " " << after;
    }
  }
  // A read that fails, or claims more bytes than were asked for, fails the load.
  for (int64_t failure : {int64_t{-1}, int64_t{4097}}) {
    for (int after : {0, 1}) {
      FakeHost other;
      PluginInstance fresh(other);
      const Bytes before = fresh.save();
      MemoryStream in(expected);
      in.chunk_ = 300;
      in.failAfter_ = after;
      in.failValue_ = failure;
      EXPECT_FALSE(state->load(fresh.plugin(), in.in())) << failure << " " << after;
      EXPECT_EQ(fresh.save(), before);
    }
  }
  EXPECT_FALSE(state->save(instance.plugin(), nullptr));
  EXPECT_FALSE(state->load(instance.plugin(), nullptr));
}

TEST(ClapState, ASecondLoadBeforeTheNextBlockKeepsTheFirstLoadsIds) {
  // Posting the second list frees the first one untaken: Osc 1 Gain, which only the first state
  // carries, must still reach the engine, as the host's value of it says.
  FakeHost host;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.activate(48000.0));
  ASSERT_TRUE(instance.load(buildState(5, {{osc1Gain, 0.125}}, Bytes{}, std::nullopt, std::nullopt)));
  ASSERT_TRUE(instance.load(buildState(5, {{osc2Gain, 0.25}}, Bytes{}, std::nullopt, std::nullopt)));
  EXPECT_DOUBLE_EQ(instance.value(osc1Gain), 0.125);
  AudioBlock block(256);
  block.in_.noteOn(0, 60, 1.0);
  instance.process(block);

  ReferenceEngine reference(48000.0);
  for (int32_t id : {followPull, followPocket, listenAccent}) reference.engine().setParameter(id, 0.0);
  reference.engine().setParameter(osc1Gain, paramTable[osc1Gain].toPlain(0.125));
  reference.engine().setParameter(osc2Gain, paramTable[osc2Gain].toPlain(0.25));
  EXPECT_EQ(block.channels_[0], reference.render({noteOn(0, 60, 1.0f)}, 256));
}

TEST(ClapState, LoadWithoutTheHostsParamsExtensionStillLoads) {
  FakeHost host;
  host.offerParams_ = false;
  PluginInstance instance(host);
  ASSERT_TRUE(instance.load(richState()));
  EXPECT_EQ(host.rescans_, 0);
  EXPECT_EQ(instance.value(osc1Shape), 2.0);
}

}  // namespace
}  // namespace vessin::clapplugin::test
