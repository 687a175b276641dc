// The processor's component state: its default bytes, byte-identical round trips with a take, the
// versions 1 to 5 and their migration, pairs that are skipped, every malformed state refused with
// nothing changed, write failures, and the take and parameter handoffs around a load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/TakeBlob.h"
#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"
#include "tests/support/StateTakes.h"

namespace vessin::vst3::test {
namespace {

// Builds component states as raw bytes, loads them through a memory stream and compares what
// getState writes back, as a whole or pair by pair. A load works in two steps: setState checks the
// bytes and posts the take and the parameter pairs, and the next block hands them to the recorder
// and the engine. Tests therefore read the state before a block to see what was posted and after
// it to see what was installed. The counters takesPosted and takeInstalled show how far a take has
// come.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A nonzero maxChunk limits how many bytes one read delivers, which forces setState to continue
// short reads.
tresult load(IComponent* c, std::vector<uint8_t> bytes, size_t maxChunk = 0) {
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(std::move(bytes)));
  stream->maxChunk_ = maxChunk;
  return c->setState(stream.get());
}

// Eight bytes of version and pair count come first, then 12 bytes per pair: a 4-byte id and an
// 8-byte double. Id 3 thus has its value at 8 + 36 + 4 = 48. This works only while the pairs are
// complete and in id order, as getState writes them; memcpy copes with the unaligned double.
double pairValue(const std::vector<uint8_t>& state, int32_t id) {
  double v = 0.0;
  std::memcpy(&v, state.data() + 8 + 12 * id + 4, 8);
  return v;
}

// The take's length follows the 54 pairs at 8 + 12 * 54 = 656, and its bytes start at 660. A
// length of 0 gives an empty vector.
std::vector<uint8_t> takePart(const std::vector<uint8_t>& state) {
  int32_t n = 0;
  std::memcpy(&n, state.data() + 656, 4);
  return {state.begin() + 660, state.begin() + 660 + n};
}

// A small valid take: two notes over one 16-step page.
Take sampleTake() {
  Take t;
  const TakeEvent events[] = {{0, 0, TakeEvent::noteOn, 60, 100, 0},
                              {kTicksPerStep * 2, 0, TakeEvent::noteOff, 60, 0, 0},
                              {kTicksPerStep * 4, 1, TakeEvent::noteOn, 67, 90, 0},
                              {kTicksPerStep * 6, 1, TakeEvent::noteOff, 67, 0, 0}};
  t.events_.assign(std::begin(events), std::end(events));
  // count_ and noteCount_ are set by hand and have to match the events above: four events that
  // form two notes, each pair sharing its second field.
  t.count_ = 4;
  t.endTick_ = kTicksPerStep * 16;
  // A distinctive value by which a later test recognises that this take, and not an empty one, was
  // installed.
  t.osc2Interval_ = 7;
  t.noteCount_ = 2;
  t.valid_ = 1;
  return t;
}

TEST(Vst3State, DefaultStateIs660Bytes) {
  Instance plugin;
  const std::vector<uint8_t> state = componentState(plugin.component_.get());
  // 8 bytes of header, 54 * 12 = 648 bytes of pairs and a 4-byte take length of 0 make 660.
  ASSERT_EQ(state.size(), 660u);
  // Passing an empty vector writes a take length of 0. Leaving the argument out, as for versions 1
  // and 2 below, writes no take part at all.
  const std::vector<uint8_t> none;
  EXPECT_EQ(state, makeState(5, defaultPairs(), &none));
  EXPECT_EQ(plugin.component_->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(plugin.component_->setState(nullptr), kInvalidArgument);
}

TEST(Vst3State, SaveLoadSaveIsByteIdenticalWithATake) {
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  auto pairs = defaultPairs();
  pairs[osc1Gain].second = 0.3;
  pairs[seqMode].second = 0.5;
  const std::vector<uint8_t> original = makeState(5, pairs, &blob);

  Instance plugin;
  ASSERT_EQ(load(plugin.component_.get(), original), kResultOk);
  EXPECT_EQ(componentState(plugin.component_.get()), original) << "before any block: the posted bytes";
  // The posted take moves into the recorder when a block runs, so from here on the saved bytes are
  // written from the recorder's copy.
  plugin.activate();
  Block(64).run(plugin.processor_.get());
  ProcessorInspector in(plugin.processor_.get());
  EXPECT_EQ(in.takeInstalled(), in.takesPosted());
  const std::vector<uint8_t> saved = componentState(plugin.component_.get());
  EXPECT_EQ(saved, original) << "after the block: the recorder's take";

  Instance other;
  ASSERT_EQ(load(other.component_.get(), saved, 5), kResultOk) << "a host that moves 5 bytes a read";
  EXPECT_EQ(componentState(other.component_.get()), original);
}

TEST(Vst3State, ARecordedTakeSurvivesSaveLoadSave) {
  Instance plugin;
  plugin.activate();
  Block arm(64);
  // Seq Sync is switched off because these blocks carry no transport context that a synced
  // recording could follow.
  arm.in_->add(seqSync, 0, 0.0);
  arm.in_->add(seqMode, 0, 1.0);
  arm.run(plugin.processor_.get());
  Block keys(512);
  keys.events_->noteOn(0, 60, 0.8f);
  keys.events_->noteOn(100, 67, 0.6f);
  keys.run(plugin.processor_.get());
  Block release(512);
  release.events_->noteOff(200, 60);
  release.events_->noteOff(300, 67);
  release.run(plugin.processor_.get());
  const std::vector<uint8_t> saved = componentState(plugin.component_.get());
  ASSERT_GT(saved.size(), 660u) << "the recorded take is in the state";

  Instance other;
  ASSERT_EQ(load(other.component_.get(), saved), kResultOk);
  EXPECT_EQ(componentState(other.component_.get()), saved);
  other.activate();
  Block(64).run(other.processor_.get());
  EXPECT_EQ(componentState(other.component_.get()), saved) << "installed in the recorder, written again";
}

TEST(Vst3State, VersionsAndMigration) {
  struct Case {
    int32_t version;
    int32_t id;
    double stored;
    double loaded;
  };
  // The rows bracket each migration with the last version that needs it and the first that does
  // not: Seq Timing changes for 3 but not 4, the output level for 4 but not 5, and fine tune for 1
  // but not 2. For fine tune, +100 ct was the top of the old range and lands at (100 + 300) / 600
  // in the new one.
  const Case cases[] = {
      {3, seqTiming, 0.7, 0.5},      // two-state Seq Timing: on is Played
      {4, seqTiming, 0.7, 0.7},
      {4, outputLevel, 1.0, 0.625},  // 0 dB of the old -60..0 dB range
      {5, outputLevel, 1.0, 1.0},
      {1, fineTune, 1.0, 400.0 / 600.0},  // +100 ct of the old -100..100 ct range
      {1, ampAttack, 0.0, 0.0},            // 0.002 s of the old range, raised to 0.005 s
      {2, fineTune, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " id " << c.id);
    Instance plugin;
    auto pairs = defaultPairs();
    pairs[c.id].second = c.stored;
    const std::vector<uint8_t> none;
    ASSERT_EQ(load(plugin.component_.get(), makeState(c.version, pairs, &none)), kResultOk);
    EXPECT_DOUBLE_EQ(pairValue(componentState(plugin.component_.get()), c.id), c.loaded);
  }
  // Versions 1 and 2 have no take part: an empty take is posted; the first also migrates ranges.
  for (int32_t version : {1, 2}) {
    Instance plugin;
    ProcessorInspector in(plugin.processor_.get());
    ASSERT_EQ(load(plugin.component_.get(), makeState(version, defaultPairs())), kResultOk) << version;
    EXPECT_EQ(in.takesPosted(), 1u);
    EXPECT_TRUE(takePart(componentState(plugin.component_.get())).empty());
  }
}

TEST(Vst3State, MissingPairsKeepTheirValuesButFollowSettingsBecomeZero) {
  Instance plugin;
  auto pairs = defaultPairs();
  pairs[osc1Gain].second = 0.9;
  const std::vector<uint8_t> none;
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, pairs, &none)), kResultOk);
  // 40 pairs (ids 0 to 39) with other values.
  std::vector<std::pair<int32_t, double>> first40(pairs.begin(), pairs.begin() + 40);
  // The second state says nothing about ids 40 to 53. The three follow settings among them must
  // become 0, while the others keep what the first load gave them, which was their defaults.
  first40[osc1Gain].second = 0.2;
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, first40, &none)), kResultOk);
  const auto state = componentState(plugin.component_.get());
  EXPECT_DOUBLE_EQ(pairValue(state, osc1Gain), 0.2);
  for (int32_t id : {followPull, followPocket, listenAccent}) EXPECT_EQ(pairValue(state, id), 0.0) << id;
  for (int32_t id : {40, 41, 49, 52, 53})
    EXPECT_DOUBLE_EQ(pairValue(state, id), paramTable[id].defaultNormalized()) << id;
}

TEST(Vst3State, SkipsPairsOutsideTheTableOrRange) {
  Instance plugin;
  auto pairs = defaultPairs();
  // Values outside 0 to 1 are skipped here and not clamped, unlike a host's parameter points
  // during a block, where 1.5 is stored as 1.
  pairs[osc1Gain].second = kNaN;
  pairs[osc2Gain].second = -0.1;
  pairs[osc3Gain].second = 1.0000001;
  // In range and finite, yet a value for this id is not taken over from a state; it is expected at
  // its default below.
  pairs[filterKeyTrack].second = 0.25;
  pairs.emplace_back(60, 0.5);
  pairs.emplace_back(-3, 0.5);
  pairs.emplace_back(chorus, 1.0);  // a later pair for the same id wins
  const std::vector<uint8_t> none;
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, pairs, &none)), kResultOk);
  const auto state = componentState(plugin.component_.get());
  for (int32_t id : {3, 4, 5, 22})
    EXPECT_DOUBLE_EQ(pairValue(state, id), paramTable[id].defaultNormalized()) << id;
  EXPECT_EQ(pairValue(state, chorus), 1.0);
}

TEST(Vst3State, MalformedStatesAreRefusedWithNothingChanged) {
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  auto pairs = defaultPairs();
  // Values other than the defaults make a state that was applied in part visible. filterKeyTrack
  // is left alone because a load does not change it.
  for (auto& p : pairs) p.second = p.first == filterKeyTrack ? p.second : 0.5;
  const std::vector<uint8_t> good = makeState(5, pairs, &blob);
  auto tamper = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> s = good;
    std::copy(bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
    return s;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  std::vector<uint8_t> badBlob = good;
  badBlob[660] = 'X';  // the take's magic
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The offsets follow the layout: version at 0, pair count at 4, take length at 656, take at 660.
  // Numbers are little-endian, so 2D 00 02 00 is 0x2002D = 131117. A cut at 8 + 12 * 10 + 5 = 133
  // ends five bytes into the pair with index 10.
  const Case cases[] = {
      {"empty stream", {}},
      {"version 0", tamper(0, {0, 0, 0, 0})},
      {"version 6", tamper(0, {6, 0, 0, 0})},
      {"version -1", tamper(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"no pair count", cut(6)},
      {"cut in pair 10", cut(8 + 12 * 10 + 5)},
      {"ends after the pairs", cut(656)},
      {"take length 131117", tamper(656, {0x2D, 0x00, 0x02, 0x00})},
      {"take length negative", tamper(656, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"short take", cut(good.size() - 1)},
      {"unreadable take", badBlob},
      {"count beyond the stream", tamper(4, {0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance plugin;
    plugin.activate();
    ProcessorInspector in(plugin.processor_.get());
    const auto before = componentState(plugin.component_.get());
    const double enginePlain = in.engine().params_[osc1Gain];
    EXPECT_EQ(load(plugin.component_.get(), c.bytes), kResultFalse);
    EXPECT_EQ(in.takesPosted(), 0u);
    // Pairs reach the engine with the next block, so a wrongly queued list would show up only
    // after this run.
    Block(64).run(plugin.processor_.get());
    EXPECT_EQ(componentState(plugin.component_.get()), before);
    EXPECT_EQ(in.engine().params_[osc1Gain], enginePlain);
  }
}

TEST(Vst3State, EveryTruncationIsRefusedWithNothingChanged) {
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  auto pairs = defaultPairs();
  for (auto& p : pairs) p.second = p.first == filterKeyTrack ? p.second : 0.25;
  const std::vector<uint8_t> full = makeState(5, pairs, &blob);
  Instance plugin;
  plugin.activate();
  ProcessorInspector in(plugin.processor_.get());
  // A good load comes first, so that each refused prefix has a take and a post count it could
  // disturb. One instance serves all sizes, so damage would also add up.
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &blob)), kResultOk);
  Block(32).run(plugin.processor_.get());
  const auto before = componentState(plugin.component_.get());
  for (size_t size = 0; size < full.size(); ++size) {
    ASSERT_EQ(load(plugin.component_.get(), std::vector<uint8_t>(full.begin(), full.begin() + size)), kResultFalse)
        << size;
    ASSERT_EQ(in.takesPosted(), 1u) << size;
    ASSERT_EQ(componentState(plugin.component_.get()), before) << size;
  }
  Block(32).run(plugin.processor_.get());
  EXPECT_EQ(in.engine().params_[osc1Gain], paramTable[osc1Gain].default_);
  EXPECT_EQ(componentState(plugin.component_.get()), before);
}

TEST(Vst3State, ATakeWithEveryFieldSetTravelsByteIdentically) {
  // The recorder keeps every field the blob carries.
  const std::vector<uint8_t> blob = writeTakeBlob(statetest::takeWithEveryFieldSet());
  const std::vector<uint8_t> original = makeState(5, defaultPairs(), &blob);

  Instance plugin;
  ASSERT_EQ(load(plugin.component_.get(), original), kResultOk);
  plugin.activate();
  // After this block the saved bytes come from the recorder, so each field has to survive the way
  // from blob to take to recorder and back.
  Block(64).run(plugin.processor_.get());
  const std::vector<uint8_t> saved = componentState(plugin.component_.get());
  EXPECT_EQ(saved, original);
  Instance other;
  ASSERT_EQ(load(other.component_.get(), saved), kResultOk);
  other.activate();
  Block(64).run(other.processor_.get());
  EXPECT_EQ(componentState(other.component_.get()), original);
}

TEST(Vst3State, BytesAfterTheTakeAreIgnored) {
  const std::vector<uint8_t> none;
  std::vector<uint8_t> s = makeState(5, defaultPairs(), &none);
  s.insert(s.end(), {1, 2, 3});
  Instance plugin;
  EXPECT_EQ(load(plugin.component_.get(), s), kResultOk);
}

TEST(Vst3State, FailedWritesAnswerFalse) {
  Instance plugin;
  // The limits fail the write at its start, inside the pair count, inside a pair, and halfway
  // through the take length at 656 to 659.
  for (size_t limit : {0u, 6u, 100u, 658u}) {
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
    stream->writeLimit_ = limit;
    EXPECT_EQ(plugin.component_->getState(stream.get()), kResultFalse) << limit;
  }
  auto chunked = IPtr<MemoryStream>::adopt(new MemoryStream);
  chunked->maxChunk_ = 3;
  EXPECT_EQ(plugin.component_->getState(chunked.get()), kResultOk) << "partial writes are continued";
  EXPECT_EQ(chunked->data_.size(), 660u);
}

TEST(Vst3State, ASecondLoadBeforeTheNextBlockKeepsTheFirstLoadsIds) {
  Instance plugin;
  plugin.activate();
  ProcessorInspector in(plugin.processor_.get());
  const std::vector<uint8_t> none;
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, {{osc1Gain, 0.125}}, &none)), kResultOk);
  // This state does not mention osc1Gain, so its pair from the first load must be merged into the
  // waiting list and not replaced with it.
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, {{osc2Gain, 0.25}}, &none)), kResultOk);
  Block(32).run(plugin.processor_.get());
  EXPECT_DOUBLE_EQ(in.engine().params_[osc1Gain], paramTable[osc1Gain].toPlain(0.125));
  EXPECT_DOUBLE_EQ(in.engine().params_[osc2Gain], paramTable[osc2Gain].toPlain(0.25));
  // Many loads before a block: the waiting list keeps one pair per id.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &none)), kResultOk);
  // One hundred loads of 54 pairs leave 53 waiting, since filterKeyTrack is not taken over.
  EXPECT_EQ(in.pendingPairs(), 53u);
  Block(32).run(plugin.processor_.get());
  // Once a list was taken the next one carries only its own pairs.
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, {{osc3Gain, 0.5}}, &none)), kResultOk);
  // Sets a marker directly in the engine. If the list already taken were delivered again, its
  // osc1Gain pair would overwrite the 0.75.
  in.engine().setParameter(osc1Gain, 0.75);
  Block(32).run(plugin.processor_.get());
  EXPECT_DOUBLE_EQ(in.engine().params_[osc1Gain], 0.75);
}

TEST(Vst3State, TakeNumberingAcrossPostsAndBlocks) {
  Instance plugin;
  plugin.activate();
  ProcessorInspector in(plugin.processor_.get());
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  const std::vector<uint8_t> none;
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &none)), kResultOk);
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &blob)), kResultOk);
  // Both loads count as posts, but the block installs just the newer take, so takeInstalled goes
  // from 0 straight to 2.
  EXPECT_EQ(in.takesPosted(), 2u);
  EXPECT_EQ(in.takeInstalled(), 0u);
  Block(0).run(plugin.processor_.get());  // a block without samples still installs
  EXPECT_EQ(in.takeInstalled(), 2u);
  Take current;
  in.engine().recorder_.copyTake(current);
  EXPECT_EQ(current.count_, 4u);
  EXPECT_EQ(current.osc2Interval_, 7);
}

TEST(Vst3State, ActivationKeepsAValidTake) {
  Instance plugin;
  plugin.activate();
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &blob)), kResultOk);
  Block(32).run(plugin.processor_.get());
  plugin.deactivate();
  // Activating again at 96000 Hz must not reset the recorder. Take positions are in ticks and not
  // samples, so the bytes stay the same at any rate.
  plugin.activate(96000.0);
  EXPECT_EQ(takePart(componentState(plugin.component_.get())), blob);
}

TEST(Vst3State, ATakeStillPendingAtTerminateReachesTheRecorder) {
  Instance plugin;
  const std::vector<uint8_t> blob = writeTakeBlob(sampleTake());
  ASSERT_EQ(load(plugin.component_.get(), makeState(5, defaultPairs(), &blob)), kResultOk);
  // The host stops this instance before any block ran, then starts it again.
  plugin.disconnect();
  // With no block to hand the take over, terminate has to do it itself, or the restarted instance
  // would come up without the take.
  plugin.component_->terminate();
  ProcessorInspector in(plugin.processor_.get());
  EXPECT_EQ(in.takeInstalled(), in.takesPosted());
  ASSERT_EQ(plugin.component_->initialize(plugin.host_.get()), kResultOk);
  plugin.connect();
  plugin.activate();
  EXPECT_EQ(takePart(componentState(plugin.component_.get())), blob) << "the take survived";
  // A later change of take is what the state then holds, not the bytes posted long ago.
  auto edit = HostMessage::make("VessinEdit");
  // A binary of size 0 stands for an empty take; it is posted like a loaded one and takes effect
  // with the next block.
  edit->attributes().setBinary("take", "", 0);
  ASSERT_EQ(IPtr<IConnectionPoint>::query(plugin.component_.get())->notify(edit.get()), kResultOk);
  Block(32).run(plugin.processor_.get());
  EXPECT_TRUE(takePart(componentState(plugin.component_.get())).empty());
}

}  // namespace
}  // namespace vessin::vst3::test
