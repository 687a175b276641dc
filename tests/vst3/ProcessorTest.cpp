// The processor seen from a host: buses and arrangements, latency, tail and context requirements,
// the translation and ordering of one block's events, the transport rules, rendering only into
// valid buffers, the reports of the parameters the engine changes by itself, and the snapshot
// throttle over the host's data exchange and over the message path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"
#include "vst3/base/Strings.h"

namespace vessin::vst3::test {
namespace {

// Plays the host for one plug-in instance and compares what the processor answers, reports and
// hands to the engine with fixed expectations. The block tests fill a Block with notes, parameter
// points or transport data, run it through process, and then read the block's outputs, the fake
// data exchange or, through ProcessorInspector, the translated events, stored values and engine.
// State carries over between blocks of one instance, so their order within a test matters, most of
// all where snapshots are counted or a report must appear once.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Vst3Processor, DeclaresOneStereoOutputAndOneNoteInput) {
  Instance plugin;
  IComponent* c = plugin.component_.get();
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  BusInfo info{};
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(narrowed(info.name), "Output");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
  ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(narrowed(info.name), "Notes");
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kInvalidArgument);
  EXPECT_EQ(c->getBusInfo(kEvent, kInput, 1, info), kInvalidArgument);
  EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, 1), kResultOk);

  // initialize answers the same through both of the processor's IPluginBase views.
  auto base = IPtr<IPluginBase>::query(c);
  // The instance is already initialized here, so both calls are refused; after terminate the same
  // call succeeds again, as the state tests show.
  EXPECT_EQ(base->initialize(plugin.host_.get()), kResultFalse);
  EXPECT_EQ(c->initialize(plugin.host_.get()), kResultFalse);
}

TEST(Vst3Processor, AcceptsOnlyOneStereoOutputWithoutInputs) {
  Instance plugin;
  IAudioProcessor* p = plugin.processor_.get();
  SpeakerArrangement stereo = speaker::kStereo, mono = speaker::kMono;
  SpeakerArrangement two[2] = {speaker::kStereo, speaker::kStereo};
  // Four layouts are refused: a mono output, a stereo input next to a stereo output, two outputs,
  // and no output at all.
  EXPECT_EQ(p->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(nullptr, 0, two, 2), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(nullptr, 0, nullptr, 0), kResultFalse);
  SpeakerArrangement arr = 0;
  ASSERT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, speaker::kStereo) << "a refused arrangement changes nothing";
  EXPECT_EQ(p->setBusArrangements(nullptr, 0, &stereo, 1), kResultOk);
  EXPECT_EQ(p->getBusArrangement(kInput, 0, arr), kResultFalse);
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
}

TEST(Vst3Processor, LatencyTailAndContextRequirements) {
  Instance plugin;
  IAudioProcessor* p = plugin.processor_.get();
  // The latency is a sample count that depends on the rate and is known from activation on: 20 at
  // 48000 Hz but 33 at 44100 Hz. A host has to read it again after activating at another rate.
  EXPECT_EQ(p->getLatencySamples(), 0u) << "before activation";
  EXPECT_EQ(p->getTailSamples(), kInfiniteTail);
  auto requirements = IPtr<IProcessContextRequirements>::query(p);
  ASSERT_TRUE(requirements);
  EXPECT_EQ(requirements->getProcessContextRequirements(), 0x4CCu);
  ASSERT_EQ(plugin.activate(48000.0), kResultOk);
  EXPECT_EQ(p->getLatencySamples(), 20u);
  plugin.deactivate();
  ASSERT_EQ(plugin.activate(44100.0), kResultOk);
  EXPECT_EQ(p->getLatencySamples(), 33u);
}

TEST(Vst3Processor, RefusesSampleRatesThatAreNotFiniteAndPositive) {
  Instance plugin;
  ASSERT_EQ(plugin.activate(48000.0), kResultOk);
  plugin.deactivate();
  // NaN needs its own case because comparisons such as rate <= 0 are false for it, and infinity
  // passes a test for positive values.
  for (double rate : {kNaN, 0.0, -44100.0, std::numeric_limits<double>::infinity()}) {
    ProcessSetup setup{kRealtime, kSample32, 512, rate};
    EXPECT_EQ(plugin.processor_->setupProcessing(setup), kResultFalse) << rate;
  }
  ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
  EXPECT_EQ(plugin.processor_->setupProcessing(wide), kResultFalse);
  // The last good setup stays in force.
  EXPECT_EQ(plugin.component_->setActive(1), kResultOk);
  // 20 is the latency for 48000 Hz, so activation used the setup from the start of the test and
  // none of the refused ones.
  EXPECT_EQ(plugin.processor_->getLatencySamples(), 20u);
  plugin.component_->setActive(0);
}

TEST(Vst3Processor, TranslatesNotesAndParameterChangesAndSortsThem) {
  Instance plugin;
  plugin.activate();
  Block block(64);
  EventList& ev = *block.events_;
  ev.noteOn(10, 60, 0.5f, 7, 12.5f);
  ev.noteOff(5, 62, 9);
  ev.noteOn(10, 64, 0.25f, -1, static_cast<float>(kNaN));  // equal offset: stays after the first
  ev.noteOn(3, 200);                                        // pitch out of range: skipped
  ev.noteOn(3, -1);                                         // likewise
  ev.noteOn(4, 70);
  // Counted from 0, index 5 is the note with pitch 70 added just above; it shifts if events are
  // inserted before it.
  ev.failIndex_ = 5;                                        // the host cannot deliver it: skipped
  Event pressure{};
  pressure.type = Event::kPolyPressureEvent;
  ev.events_.push_back(pressure);                           // not a note: skipped
  block.in_->add(fineTune, 10, 0.75);
  block.in_->add(99, 0, 0.5);                               // no such id: skipped
  block.in_->add(outputLevel, 20, kNaN);                    // not finite: skipped
  // The points for outputLevel arrive with falling offsets, 20 and then 2, so it takes the sort to
  // bring this one to the front.
  block.in_->add(outputLevel, 2, 0.25);
  ASSERT_EQ(block.run(plugin.processor_.get()), kResultOk);

  ProcessorInspector in(plugin.processor_.get());
  // Three of the seven list entries survive, and two of the four parameter points, which makes 5.
  ASSERT_EQ(in.eventCount(), 5);
  const EngineEvent* e = in.events();
  // Sorted by offset; at offset 10 the parameter change first, then the notes in host order.
  EXPECT_EQ(e[0].offset_, 2);
  EXPECT_EQ(e[0].kind_, EngineEvent::paramChange);
  EXPECT_EQ(e[0].paramId_, outputLevel);
  // The engine event carries the plain value, converted through the table; the stored value read
  // by in.value below stays normalized at 0.25.
  EXPECT_DOUBLE_EQ(e[0].value_, paramTable[outputLevel].toPlain(0.25));
  EXPECT_EQ(e[1].offset_, 5);
  EXPECT_EQ(e[1].kind_, EngineEvent::noteOff);
  EXPECT_EQ(e[1].pitch_, 62);
  EXPECT_EQ(e[1].noteId_, 9);
  EXPECT_EQ(e[1].velocity_, 0.0f);
  EXPECT_EQ(e[1].paramId_, 17) << "note events keep the default parameter id";
  EXPECT_EQ(e[2].offset_, 10);
  EXPECT_EQ(e[2].kind_, EngineEvent::paramChange);
  EXPECT_EQ(e[2].paramId_, fineTune);
  EXPECT_EQ(e[2].noteId_, -1);
  EXPECT_EQ(e[3].kind_, EngineEvent::noteOn);
  EXPECT_EQ(e[3].pitch_, 60);
  EXPECT_EQ(e[3].noteId_, 7);
  EXPECT_EQ(e[3].tuningCents_, 12.5f);
  EXPECT_EQ(e[3].velocity_, 0.5f);
  EXPECT_EQ(e[3].part_, 0);
  EXPECT_EQ(e[4].pitch_, 64);
  EXPECT_EQ(e[4].tuningCents_, 0.0f) << "a non-finite tuning is 0";
  EXPECT_DOUBLE_EQ(in.value(fineTune), 0.75);
  EXPECT_DOUBLE_EQ(in.value(outputLevel), 0.25);
}

TEST(Vst3Processor, KeepsTheFirst4096EventsAndStoresDroppedParameterValues) {
  Instance plugin;
  plugin.activate();
  Block block(64);
  // Offsets repeat every 64 notes, so the 4096 kept notes spread evenly, 4096 / 64 = 64 at each
  // offset, and the last 904 are dropped.
  for (int i = 0; i < 5000; ++i) block.events_->noteOn(i % 64, static_cast<int16_t>(i % 128));
  block.in_->add(osc1Gain, 0, 0.125);
  block.in_->add(osc2Gain, 0, 1.5);   // clamped to 1 before it is stored
  block.in_->add(osc3Gain, 0, -0.5);  // clamped to 0
  block.run(plugin.processor_.get());
  ProcessorInspector in(plugin.processor_.get());
  ASSERT_EQ(in.eventCount(), 4096);
  // Finding notes alone shows that the limit applies while events are collected, notes before
  // parameters. A cut made after sorting would have kept the three changes, because at offset 0
  // they sort ahead of the notes.
  for (int i = 0; i < in.eventCount(); ++i) EXPECT_EQ(in.events()[i].kind_, EngineEvent::noteOn);
  // Every note at offset 0 comes first, in list order: pitches 0, 64, 128 % 128 = 0, ...
  EXPECT_EQ(in.events()[0].pitch_, 0);
  EXPECT_EQ(in.events()[1].pitch_, 64);
  EXPECT_DOUBLE_EQ(in.value(osc1Gain), 0.125);
  EXPECT_DOUBLE_EQ(in.value(osc2Gain), 1.0);
  EXPECT_DOUBLE_EQ(in.value(osc3Gain), 0.0);
}

TEST(Vst3Processor, SkipsMissingQueuesAndUnreadablePoints) {
  Instance plugin;
  plugin.activate();
  Block block(32);
  block.in_->add(osc1Gain, 0, 0.1);
  block.in_->add(osc2Gain, 1, 0.2);
  block.in_->add(osc2Gain, 2, 0.3);
  // Queue 0, for osc1Gain, comes back null, and in queue 1 the first point cannot be read. That
  // leaves 0.3 at offset 2, so translation has to go on after either failure.
  block.in_->nullIndex_ = 0;
  block.in_->queues_[1]->failIndex_ = 0;
  block.run(plugin.processor_.get());
  ProcessorInspector in(plugin.processor_.get());
  ASSERT_EQ(in.eventCount(), 1);
  EXPECT_EQ(in.events()[0].offset_, 2);
  EXPECT_DOUBLE_EQ(in.value(osc2Gain), 0.3);
  EXPECT_DOUBLE_EQ(in.value(osc1Gain), paramTable[osc1Gain].defaultNormalized());
}

// One row of the transport table: the fields up to denominator go into a ProcessContext, the rest
// are expected back. A field may be filled in without its flag, to check that the flag decides.
struct TransportCase {
  const char* name;
  uint32_t state;
  double position, tempo, bar;
  int32_t numerator, denominator;
  // expected
  uint8_t playing;
  double position_, tempo_, barStart;
  int32_t num, den;
};

TEST(Vst3Processor, TransportFromTheProcessContext) {
  using C = ProcessContext;
  // Position and tempo are needed together. If the tempo flag is missing, the tempo is 0 or either
  // number is not finite, the result is a stopped transport at position 0 with 120 and 4/4, even
  // with kPlaying set.
  constexpr uint32_t music = C::kProjectTimeMusicValid | C::kTempoValid;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Without a usable bar position the bar start is derived, a bar lasting numerator * 4 /
  // denominator quarter notes. In 6/8 that is 3, so position 7 gives floor(7 / 3) * 3 = 6; in 4/4,
  // 9.5 gives 8. Rounding has to go down, not towards zero: -1 gives floor(-0.25) * 4 = -4.
  const TransportCase cases[] = {
      {"playing without tempo flag", C::kPlaying | C::kProjectTimeMusicValid, 5, 90, 4, 3, 4, 0, 0, 120, 0, 4, 4},
      {"tempo 0", C::kPlaying | music, 5, 0, 4, 3, 4, 0, 0, 120, 0, 4, 4},
      {"tempo not finite", C::kPlaying | music, 5, kNaN, 4, 3, 4, 0, 0, 120, 0, 4, 4},
      {"position not finite", C::kPlaying | music, inf, 100, 4, 3, 4, 0, 0, 120, 0, 4, 4},
      {"6/8, no bar position", C::kPlaying | music | C::kTimeSigValid, 7, 100, 0, 6, 8, 1, 7, 100, 6, 6, 8},
      {"0/4 counts as 4/4", music | C::kTimeSigValid, 7, 100, 0, 0, 4, 0, 7, 100, 4, 4, 4},
      {"signature flag missing", music, 7, 100, 0, 3, 4, 0, 7, 100, 4, 4, 4},
      {"bar position given", C::kPlaying | music | C::kBarPositionValid, 9.5, 140, 8, 4, 4, 1, 9.5, 140, 8, 4, 4},
      {"bar position not finite", music | C::kBarPositionValid, 9.5, 140, kNaN, 4, 4, 0, 9.5, 140, 8, 4, 4},
      {"negative position", music, -1.0, 120, 0, 4, 4, 0, -1.0, 120, -4, 4, 4},
  };
  Instance plugin;
  ProcessorInspector in(plugin.processor_.get());
  EXPECT_EQ(in.readTransport(nullptr), nullptr) << "no context: no transport";
  // One instance reads the rows in turn, so a field that readTransport left unset would still show
  // the previous row's value.
  for (const TransportCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessContext context{};
    context.state = c.state;
    context.projectTimeMusic = c.position;
    context.tempo = c.tempo;
    context.barPositionMusic = c.bar;
    context.timeSigNumerator = c.numerator;
    context.timeSigDenominator = c.denominator;
    const Transport* t = in.readTransport(&context);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->playing_, c.playing);
    EXPECT_EQ(t->position_, c.position_);
    EXPECT_EQ(t->tempo_, c.tempo_);
    EXPECT_EQ(t->barStart_, c.barStart);
    EXPECT_EQ(t->numerator_, c.num);
    EXPECT_EQ(t->denominator_, c.den);
  }
}

TEST(Vst3Processor, RendersOnlyIntoValidStereoBuffers) {
  Instance plugin;
  plugin.activate();
  // The note makes sure that a block stays unwritten because of its buffers and not for lack of
  // sound; the stored ampSustain tells whether its events were applied.
  auto play = [&](Block& block) {
    block.events_->noteOn(0, 60, 1.0f);
    block.in_->add(ampSustain, 0, 1.0);
    return block.run(plugin.processor_.get());
  };
  // A left channel still holding 7.0 throughout counts as not written, and the right one is not
  // looked at. Because the marker is not 0, clearing the buffer would count as writing.
  auto untouched = [](const Block& b) {
    for (float v : b.left_)
      if (v != 7.0f) return false;
    return true;
  };
  ProcessorInspector in(plugin.processor_.get());

  Block mono(64);
  mono.output_.numChannels = 1;
  EXPECT_EQ(play(mono), kResultOk);
  EXPECT_TRUE(untouched(mono));
  EXPECT_EQ(mono.output_.silenceFlags, 3u);
  EXPECT_DOUBLE_EQ(in.value(ampSustain), 1.0) << "the events still apply";

  Block noPointers(64);
  noPointers.output_.channelBuffers32 = nullptr;
  EXPECT_EQ(play(noPointers), kResultOk);

  Block nullChannel(64);
  // The left pointer is still usable, yet nothing may be written through it: both channels must be
  // present before rendering starts.
  nullChannel.channels_[1] = nullptr;
  EXPECT_EQ(play(nullChannel), kResultOk);
  EXPECT_TRUE(untouched(nullChannel));

  Block wide(64);
  ProcessData& d = wide.data();
  // With 64-bit samples the channel pointers stand for doubles, so float output must not be
  // written through them. The same call also has to cope with a null event list.
  d.symbolicSampleSize = kSample64;
  d.inputEvents = nullptr;
  EXPECT_EQ(plugin.processor_->process(d), kResultOk);
  EXPECT_TRUE(untouched(wide));

  Block negative(-5);
  EXPECT_EQ(negative.run(plugin.processor_.get()), kResultOk);

  Block noOutputs(64);
  ProcessData& n = noOutputs.data();
  n.numOutputs = 0;
  n.outputs = nullptr;
  EXPECT_EQ(plugin.processor_->process(n), kResultOk);

  Block good(256);
  EXPECT_EQ(play(good), kResultOk);
  EXPECT_EQ(good.output_.silenceFlags, 0u);
  EXPECT_FALSE(untouched(good));
  EXPECT_EQ(good.left_, good.right_) << "one mono signal on both channels";
}

TEST(Vst3Processor, ReportsTheValuesTheEngineChangedItself) {
  Instance plugin;
  plugin.activate();
  ProcessorInspector in(plugin.processor_.get());
  // As if the recorder had captured new intervals and forced Play during the block.
  in.engine().reportIntervals_ = 1;
  in.engine().reportedOsc2Interval_ = 7;
  in.engine().reportedOsc3Interval_ = -12;
  in.engine().reportSeqMode_ = 1;
  Block block(32);
  block.run(plugin.processor_.get());
  const double n7 = paramTable[seqOsc2Interval].toNormalized(7);
  EXPECT_EQ(block.out_->pointsOf(seqOsc2Interval), (std::vector<std::pair<int32_t, double>>{{0, n7}}));
  EXPECT_EQ(block.out_->pointsOf(seqOsc3Interval), (std::vector<std::pair<int32_t, double>>{{0, 0.0}}));
  EXPECT_EQ(block.out_->pointsOf(seqMode), (std::vector<std::pair<int32_t, double>>{{0, 0.5}}));
  EXPECT_DOUBLE_EQ(in.value(seqMode), 0.5);
  EXPECT_DOUBLE_EQ(in.value(seqOsc2Interval), n7);
  EXPECT_EQ(in.engine().reportIntervals_, 0);
  EXPECT_EQ(in.engine().reportSeqMode_, 0);

  Block quiet(32);
  quiet.run(plugin.processor_.get());
  EXPECT_TRUE(quiet.out_->queues_.empty()) << "reported once";

  // Without output changes the value is still stored.
  in.engine().reportSeqMode_ = 1;
  Block noOut(32);
  ProcessData& d = noOut.data();
  d.outputParameterChanges = nullptr;
  plugin.processor_->process(d);
  EXPECT_DOUBLE_EQ(in.value(seqMode), 0.5);
}

TEST(Vst3Processor, ASyncedOneBarTakeForcesPlayAndTheHostHearsOfIt) {
  Instance plugin;
  plugin.activate(48000.0);
  ProcessorInspector in(plugin.processor_.get());
  constexpr int32_t kSamples = 512;
  // At tempo 120 a block lasts 512 * 2 / 48000 = 0.0213 beats. Four beats take 187.5 blocks, so
  // the bar ends inside a block and not on its edge.
  constexpr double kBeatsPerBlock = kSamples * 120.0 / 60.0 / 48000.0;
  double beat = 0.0;
  std::vector<std::pair<int32_t, double>> seqModeReports, intervalReports;
  // Runs one beat past the end of the take, 235 blocks in total, so that a repeated mode report
  // would be noticed.
  for (int b = 0; beat < 5.0; ++b) {
    Block block(kSamples);
    block.withContext_ = true;
    block.context_.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid |
                           ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    block.context_.projectTimeMusic = beat;
    block.context_.tempo = 120.0;
    block.context_.timeSigNumerator = 4;
    block.context_.timeSigDenominator = 4;
    if (b == 0) {
      block.in_->add(seqLength, 0, 0.2);  // 1 bar
      block.in_->add(seqMode, 0, 1.0);    // Record, synced to the host (the default Seq Sync)
      // The key comes at offset 10, after the changes at offset 0, because Record has to be set
      // before the key that starts the recording.
      block.events_->noteOn(10, 60, 0.9f);
    }
    if (b == 8) block.events_->noteOff(0, 60);
    block.run(plugin.processor_.get());
    // Block is new in each pass, so the reports are gathered here; comparing the complete lists
    // afterwards proves that there was exactly one.
    for (auto p : block.out_->pointsOf(seqMode)) seqModeReports.push_back(p);
    for (auto p : block.out_->pointsOf(seqOsc2Interval)) intervalReports.push_back(p);
    beat += kBeatsPerBlock;
  }
  // The recording started with the first key (its intervals reported) and ended at beat 4.
  EXPECT_EQ(intervalReports, (std::vector<std::pair<int32_t, double>>{{0, 12.0 / 36.0}}));
  EXPECT_EQ(seqModeReports, (std::vector<std::pair<int32_t, double>>{{0, 0.5}}));
  EXPECT_DOUBLE_EQ(in.value(seqMode), 0.5);
  Take take;
  in.engine().recorder_.copyTake(take);
  EXPECT_EQ(take.valid_, 1);
  EXPECT_EQ(take.synced_, 1);
  EXPECT_EQ(take.bars_, 1);
}

// Snapshot blocks that reached the host's data exchange, as state bytes.
int32_t stateOf(const std::vector<uint8_t>& block) { return block.at(4); }

TEST(Vst3Processor, SendsSnapshotsThroughTheHostsDataExchange) {
  Instance plugin;
  FakeDataExchange& dx = *plugin.host_->dataExchange_;
  EXPECT_FALSE(dx.open_) << "the queue opens with activation";
  plugin.activate(48000.0);
  ASSERT_TRUE(dx.open_);
  // The snapshot takes 33704 bytes. Rounded up to the alignment of 32 that is 1054 * 32 = 33728,
  // which leaves 24 unused bytes at the end.
  EXPECT_EQ(dx.blockSize_, 33728u);
  EXPECT_EQ(dx.numBlocks_, 8u);
  EXPECT_EQ(dx.alignment_, 32u);
  EXPECT_EQ(dx.userContext_, 0x564B5253u);  // "VKRS"

  auto run = [&](int32_t samples, int times) {
    for (int i = 0; i < times; ++i) Block(samples).run(plugin.processor_.get());
  };
  run(512, 1);
  ASSERT_EQ(dx.sent_.size(), 1u) << "the first block after activation sends one";
  int32_t version = 0;
  std::memcpy(&version, dx.sent_[0].data(), 4);
  EXPECT_EQ(version, 7);
  EXPECT_EQ(stateOf(dx.sent_[0]), 0);
  EXPECT_EQ(dx.sent_[0][33704], 0xEE) << "the bytes after the snapshot are not written";
  // 48000 / 30 = 1600 samples: with 512-sample blocks the fourth block (2048) sends again.
  run(512, 3);
  EXPECT_EQ(dx.sent_.size(), 1u);
  run(512, 1);
  EXPECT_EQ(dx.sent_.size(), 2u);
  // A change of the recorder's state sends in the same block: Seq Mode Record arms it.
  Block arm(16);
  // This block adds 16 samples after the last send, far below the 1600 of the throttle, so the
  // third snapshot can come from the state change alone.
  arm.in_->add(seqMode, 0, 1.0);
  arm.run(plugin.processor_.get());
  ASSERT_EQ(dx.sent_.size(), 3u);
  EXPECT_EQ(stateOf(dx.sent_[2]), 1);
  // No block available: nothing is sent and the next block tries again.
  dx.refuseLocks_ = true;
  run(2048, 1);
  EXPECT_EQ(dx.sent_.size(), 3u);
  dx.refuseLocks_ = false;
  // One sample is enough because the refused attempt did not restart the count; otherwise another
  // 1600 samples would have to pass first.
  run(1, 1);
  EXPECT_EQ(dx.sent_.size(), 4u);

  plugin.deactivate();
  EXPECT_FALSE(dx.open_);
  EXPECT_EQ(dx.closes_, 1);
}

TEST(Vst3Processor, RunsWithoutRunLoopOrDataExchange) {
  auto host = IPtr<FakeHostApp>::adopt(new FakeHostApp);
  host->offerRunLoop_ = false;
  host->offerDataExchange_ = false;
  Instance plugin(host);
  ProcessorInspector in(plugin.processor_.get());
  EXPECT_FALSE(in.hasTimer());
  ASSERT_EQ(plugin.activate(), kResultOk);
  EXPECT_TRUE(in.dataExchange().isOpen()) << "the message path opens without a timer";
  for (int i = 0; i < 10; ++i) {
    Block block(256);
    block.events_->noteOn(0, 60);
    EXPECT_EQ(block.run(plugin.processor_.get()), kResultOk);
  }
  // Comparing the whole list shows that the ten blocks added no message of their own; without a
  // timer, sending is left to a request such as VessinPoll.
  EXPECT_EQ(plugin.toController_->ids_, std::vector<std::string>{"DataExchangeQueueOpened"})
      << "takes and snapshots wait until the controller asks";
}

}  // namespace
}  // namespace vessin::vst3::test
