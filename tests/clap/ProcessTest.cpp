// The audio block seam: host events, MIDI and panel edits become the engine's events (checked by
// rendering the same events through a bare engine), flush, transport, reports of engine-driven
// values, the edit ring's echoes and gestures, latency and the snapshot throttle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "clap/Plugin.h"
#include "tests/clap/FakeHost.h"
#include "tests/clap/ReferenceEngine.h"

namespace vessin::clapplugin::test {
namespace {

// Feeds blocks, flushes and panel edits to a plug-in and checks its samples, its stored values and
// the events it pushes back. The audio expectation comes from a second path: a ReferenceEngine at
// the same rate gets a hand-written EngineEvent list, already in the order the engine should see,
// and the samples must match exactly. Engine state carries over between blocks, so a reference has
// to receive the same events from activation on. Two value scales meet here: value() speaks the
// host's scale, while editParam() and paramValue() use the normalized one.
constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 256;

struct Active {
  // Declared before instance, which takes it by reference, so the host also outlives the plug-in
  // on destruction.
  FakeHost host;
  PluginInstance instance{host};
  // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
  // used in a constructor.
  Active() { EXPECT_TRUE(instance.activate(kRate)); }
};

// Exact float equality, with no tolerance: both sides run the same engine code on the same events.
// The reference returns its left channel, so both plug-in channels are held against it. The mask
// must be 0 even when the rendered block is silent, as in the capacity test.
void expectSameAudio(AudioBlock& block, const std::vector<float>& expected) {
  ASSERT_EQ(block.channels_[0].size(), expected.size());
  EXPECT_EQ(block.channels_[0], expected);
  EXPECT_EQ(block.channels_[1], expected);
  EXPECT_EQ(block.output_.constant_mask, 0u);
}

// Returns 0 for an empty vector. A NaN sample would not raise the result, since std::max keeps its
// first argument when the comparison is false.
float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float s : samples) p = std::max(p, std::fabs(s));
  return p;
}

TEST(ClapLifecycle, LatencyFollowsTheSampleRate) {
  FakeHost host;
  PluginInstance instance(host);
  const clap_plugin* p = instance.plugin();
  const auto* latency = static_cast<const clap_plugin_latency*>(p->get_extension(p, "clap.latency"));
  ASSERT_NE(latency, nullptr);
  // Before the first activation there is no sample rate to derive a latency from, and 0 is
  // reported.
  EXPECT_EQ(latency->get(p), 0u);
  ASSERT_TRUE(instance.activate(48000.0));
  EXPECT_EQ(latency->get(p), 20u);
  // A new rate needs a deactivate first; the latency is then taken from the new activation.
  instance.deactivate();
  ASSERT_TRUE(instance.activate(44100.0));
  EXPECT_EQ(latency->get(p), 33u);
  instance.deactivate();
  // Rates that are not finite and positive are refused and change nothing.
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(instance.activate(rate)) << rate;
    // Still the 33 of the 44100 Hz activation, so a refused rate must be rejected before the
    // latency is touched.
    EXPECT_EQ(latency->get(p), 33u);
  }
  EXPECT_TRUE(p->start_processing(p));
  p->stop_processing(p);
  p->reset(p);
  p->on_main_thread(p);
}

// Mixes usable and unusable events in one block. The reference list holds nothing for the unusable
// ones, so one that slipped through would change the samples or one of the stored values checked
// at the end.
TEST(ClapProcess, HostEventsBecomeEngineEventsInHostOrder) {
  Active a;
  AudioBlock block(kFrames);
  InputEvents& in = block.in_;
  // Listed ahead of the parameter change at the same offset, although the engine has to get the
  // change first.
  in.noteOn(0, 60, 0.8, 5);
  in.param(0, osc1Shape, 5.4);               // stored 5/7, applied as shape 5
  in.midi(10, 0x91, 64, 100);                // the channel is ignored
  in.midi(20, 0xB0, 1, 64);                  // modulation wheel -> Joystick Mod
  in.midi(20, 0xB0, 7, 100);                 // other controllers are ignored
  in.midi(30, 0xE0, 0, 64);                  // bend 8192 -> 8192/16383 x 10 - 5 = +0.0003 st
  in.param(40, filterResonance, 1.7);        // clamped to 1
  in.noteOff(100, 60, 5);
  in.midi(120, 0x90, 64, 0);                 // note on with velocity 0 ends the note
  in.noteChoke(130, 60);                     // a choke releases like a note off
  // Unusable events, all skipped:
  in.noteOn(5, -1, 1.0);
  in.noteOn(5, 128, 1.0);
  in.param(5, filterKeyTrack, 0.5);
  in.param(5, 54, 0.5);
  in.param(5, osc1Gain, std::numeric_limits<double>::quiet_NaN());
  in.param(5, osc1Gain, std::numeric_limits<double>::infinity());
  // Masking the byte as is done for controller data would turn 200 into key 72 and sound a note
  // the reference lacks.
  in.midi(5, 0x90, 200, 100);                // a key byte above 127
  in.midi(5, 0xA0, 60, 100);                 // aftertouch
  in.addNull();
  {
    clap_event_note foreign{};
    // Space id 1 is not the core event space, so the type number must not be read as a note on,
    // however well-formed the rest is.
    foreign.header = {sizeof(foreign), 5, 1, CLAP_EVENT_NOTE_ON, 0};
    foreign.key = 62;
    foreign.velocity = 1.0;
    in.add(foreign);
    clap_event_note truncated = foreign;
    truncated.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    // 16 bytes is the size of the header alone: the record claims to end before its key and
    // velocity, so those fields must not be read.
    truncated.header.size = 16;
    in.add(truncated);
    clap_event_note expression = foreign;
    expression.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    // Full size and core space this time, so the type alone has to rule it out.
    expression.header.type = CLAP_EVENT_NOTE_EXPRESSION;
    in.add(expression);
  }
  EXPECT_EQ(a.instance.process(block), CLAP_PROCESS_CONTINUE);

  ReferenceEngine reference(kRate);
  // Plain values, as the engine takes them: the bend is in semitones here, while value(pitchBend)
  // below gives the 0 to 1 position 8192/16383. Notes from MIDI carry no note id, hence the
  // default of -1.
  const std::vector<EngineEvent> expected = {
      paramChange(0, osc1Shape, 5.0),
      noteOn(0, 60, 0.8f, 5),
      noteOn(10, 64, static_cast<float>(100 / 127.0)),
      paramChange(20, joystickMod, 64 / 127.0),
      paramChange(30, pitchBend, 8192 / 16383.0 * 10.0 - 5.0),
      paramChange(40, filterResonance, 1.0),
      noteOff(100, 60, 5),
      noteOff(120, 64),
      noteOff(130, 60),
  };
  expectSameAudio(block, reference.render(expected, kFrames));
  EXPECT_GT(peak(block.channels_[0]), 0.0f);

  // For a stepped row the host value is the plain whole number, while the store keeps it
  // normalized, 5/7 here.
  EXPECT_EQ(a.instance.value(osc1Shape), 5.0);
  EXPECT_DOUBLE_EQ(a.instance.object().paramValue(osc1Shape), 5.0 / 7.0);
  EXPECT_DOUBLE_EQ(a.instance.value(joystickMod), 64 / 127.0);
  EXPECT_DOUBLE_EQ(a.instance.value(pitchBend), 8192 / 16383.0);
  EXPECT_EQ(a.instance.value(filterResonance), 1.0);
  // The default, still in place after the NaN and the infinity.
  EXPECT_DOUBLE_EQ(a.instance.value(osc1Gain), 0.8);
  // Values that came from the host are not sent back to it.
  EXPECT_TRUE(block.out_.events_.empty());
}

TEST(ClapProcess, MidiDataBytesAreMaskedToSevenBits) {
  Active a;
  AudioBlock block(kFrames);
  block.in_.midi(0, 0xB0, 1, 0xC0);  // 0xC0 & 0x7F = 64
  // The low seven bits come first: 0x7F + (0x7F << 7) = 16383, so the position is 16383/16383 = 1
  // and the bend 1 x 10 - 5 = +5.
  block.in_.midi(0, 0xE0, 0xFF, 0xFF);  // 0x7F, 0x7F: full bend up, +5 st
  a.instance.process(block);
  EXPECT_DOUBLE_EQ(a.instance.value(joystickMod), 64 / 127.0);
  EXPECT_EQ(a.instance.value(pitchBend), 1.0);

  ReferenceEngine reference(kRate);
  expectSameAudio(block, reference.render({paramChange(0, joystickMod, 64 / 127.0), paramChange(0, pitchBend, 5.0)}, kFrames));
}

// The note is listed first but must start with the octave and shape that arrive at its own offset;
// otherwise its first samples would use the old settings.
TEST(ClapProcess, ParameterChangesSortBeforeNotesAtTheSameOffset) {
  Active a;
  AudioBlock block(kFrames);
  block.in_.noteOn(10, 60, 1.0);
  block.in_.param(10, osc1Octave, 1.0);
  block.in_.param(10, osc1Shape, 7.0);
  a.instance.process(block);

  ReferenceEngine sorted(kRate);
  const auto expected = sorted.render({paramChange(10, osc1Octave, 1.0), paramChange(10, osc1Shape, 7.0), noteOn(10, 60, 1.0f)}, kFrames);
  expectSameAudio(block, expected);
  // The fixture tells the orders apart: the note first sounds differently.
  ReferenceEngine noteFirst(kRate);
  // Uses a fresh engine, as the first one already holds a sounding note. Without this check the
  // comparison above would pass in either order if the two changes made no audible difference.
  EXPECT_NE(noteFirst.render({noteOn(10, 60, 1.0f), paramChange(10, osc1Octave, 1.0), paramChange(10, osc1Shape, 7.0)}, kFrames), expected);
}

// Overfills one block to pin down three things: how many events reach the engine, which ones are
// cut, and that the store is updated even for those that are cut.
TEST(ClapProcess, EventsBeyondTheBlockCapacityAreDropped) {
  Active a;
  AudioBlock block(kFrames);
  std::vector<EngineEvent> expected;
  for (int k = 0; k < 5000; ++k) {
    const double v = (k % 97) / 96.0;
    // The offsets wrap after 255, so the list is not in time order and has to be sorted before the
    // engine gets it.
    block.in_.param(static_cast<uint32_t>(k % kFrames), outputLevel, v);
    // 4096 events are 16 full rounds of the 256 offsets, so offset 0 collects k = 0, 256, ...
    // 3840.
    if (k < 4096) expected.push_back(paramChange(k % kFrames, outputLevel, paramTable[outputLevel].toPlain(v)));
  }
  // Its offset is 0, so sorting before cutting would bring it to the front and make it sound. The
  // cut therefore has to follow the order of arrival.
  block.in_.noteOn(0, 60, 1.0);  // the 5001st event: dropped too
  a.instance.process(block);
  // Every value still reached the store; only the first 4096 events reached the engine.
  EXPECT_DOUBLE_EQ(a.instance.value(outputLevel), (4999 % 97) / 96.0);
  // The sort must be stable: among the 16 changes at one offset the last one listed has to win.
  std::stable_sort(expected.begin(), expected.end(), [](const EngineEvent& x, const EngineEvent& y) { return x.offset_ < y.offset_; });
  ReferenceEngine reference(kRate);
  expectSameAudio(block, reference.render(expected, kFrames));
  EXPECT_EQ(peak(block.channels_[0]), 0.0f);
}

// Covers three ways a block can lack a place to render. Its events must not be lost with it: they
// go to the engine with no samples, and the block after it shows their effect.
TEST(ClapProcess, BlocksWithoutUsableOutputsStillApplyTheirEvents) {
  struct Case {
    const char* what;
    uint32_t frames;
    uint32_t channels;
    bool hasOutput;
  };
  const Case cases[] = {{"no outputs", kFrames, 2, false}, {"one channel", kFrames, 1, true}, {"no frames", 0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Active a;
    AudioBlock silent(c.frames, c.channels);
    silent.hasOutput_ = c.hasOutput;
    silent.in_.param(0, osc1Shape, 2.0);
    silent.in_.noteOn(3, 57, 1.0);
    a.instance.process(silent);
    EXPECT_EQ(a.instance.value(osc1Shape), 2.0);
    for (const auto& channel : silent.channels_) {
      // Neither sound nor silence may be written here. With no frames there are no samples to
      // check.
      for (float s : channel) ASSERT_EQ(s, 7.0f);  // untouched
    }
    // In the first case the plug-in is not handed this record at all, so all ones is the block's
    // own starting value; a rendered block brings it to 0.
    EXPECT_EQ(silent.output_.constant_mask, ~uint64_t{0});

    AudioBlock next(kFrames);
    a.instance.process(next);
    ReferenceEngine reference(kRate);
    // Applied with no frames, so offset 3 delays nothing: the note is already on at the first
    // sample of the next block.
    reference.apply({paramChange(0, osc1Shape, 2.0), noteOn(3, 57, 1.0f)});
    expectSameAudio(next, reference.render({}, kFrames));
    EXPECT_GT(peak(next.channels_[0]), 0.0f);
  }
}

// The last argument of editParam selects the kind of edit: 0 begins a gesture, 1 carries a value,
// 2 ends the gesture, as the echoed event types below show. Begin and end reach the host but put
// nothing into the engine.
TEST(ClapProcess, PanelEditsReachTheEngineAtSampleZeroAndAreEchoed) {
  Active a;
  Plugin& plugin = a.instance.object();
  plugin.editParam(outputLevel, 0.0, 0);
  plugin.editParam(outputLevel, 0.5, 1);
  plugin.editParam(osc1Shape, 3.0 / 7.0, 1);
  plugin.editParam(outputLevel, 0.5, 2);
  plugin.editParam(filterKeyTrack, 0.5, 1);  // no host sees row 22: ignored
  plugin.editParam(54, 0.5, 1);
  plugin.editParam(osc2Gain, std::numeric_limits<double>::quiet_NaN(), 1);  // not a value: ignored
  // One request for each accepted edit, gesture begin and end included; the three ignored edits
  // ask for nothing.
  EXPECT_EQ(a.host.flushRequests_, 4);
  EXPECT_DOUBLE_EQ(a.instance.value(osc2Gain), 0.6);
  // A performed value is stored at once.
  EXPECT_DOUBLE_EQ(a.instance.value(outputLevel), 0.5);

  AudioBlock block(kFrames);
  // Host events share the block with the queued edits and come after them, even at offset 0. Being
  // the host's own, this value must not turn up among the four echoes.
  block.in_.param(5, osc1Gain, 0.2);
  block.in_.noteOn(0, 60, 1.0);
  a.instance.process(block);

  ReferenceEngine reference(kRate);
  const double level = paramTable[outputLevel].toPlain(0.5);
  expectSameAudio(block, reference.render({paramChange(0, outputLevel, level), paramChange(0, osc1Shape, 3.0),
                                           noteOn(0, 60, 1.0f), paramChange(5, osc1Gain, 0.2)},
                                          kFrames));
  const auto& out = block.out_.events_;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].type_, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  // A 16-byte header and a 4-byte parameter id.
  EXPECT_EQ(out[0].size_, 20u);
  EXPECT_EQ(out[0].paramId_, static_cast<clap_id>(outputLevel));
  EXPECT_EQ(out[1].type_, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out[1].size_, 56u);
  EXPECT_EQ(out[1].paramId_, static_cast<clap_id>(outputLevel));
  // A continuous row is echoed on its normalized scale, not as the plain level the engine got.
  EXPECT_EQ(out[1].value_, 0.5);
  EXPECT_EQ(out[2].type_, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out[2].paramId_, static_cast<clap_id>(osc1Shape));
  EXPECT_EQ(out[2].value_, 3.0);  // stepped rows are echoed as plain whole numbers
  EXPECT_EQ(out[3].type_, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& e : out) {
    EXPECT_EQ(e.time_, 0u);
    // No flag is set, so the echo is not marked as something the host should leave out of its
    // recording.
    EXPECT_EQ(e.flags_, 0u);
  }
}

TEST(ClapProcess, AFullEditRingDropsTheEditButKeepsTheValue) {
  Active a;
  Plugin& plugin = a.instance.object();
  // The ring takes 1024 edits: k = 0 to 1023 fit, and the last six, 1024 to 1029, are dropped.
  for (int k = 0; k < 1030; ++k) plugin.editParam(osc1Gain, k / 1029.0, 1);
  EXPECT_EQ(a.host.flushRequests_, 1030);  // also for the dropped ones
  // The store is written at once, ring or no ring, so it shows the last edit, 1029/1029, until a
  // block drains the queue.
  EXPECT_DOUBLE_EQ(a.instance.value(osc1Gain), 1.0);

  AudioBlock block(kFrames);
  a.instance.process(block);
  ASSERT_EQ(block.out_.events_.size(), 1024u);
  EXPECT_DOUBLE_EQ(block.out_.events_.back().value_, 1023 / 1029.0);
  // Once the queued edits are applied, store, engine and host agree on the last one that fitted.
  EXPECT_DOUBLE_EQ(a.instance.value(osc1Gain), 1023 / 1029.0);
  AudioBlock next(kFrames);
  a.instance.process(next);
  // The first block emptied the ring, so no edit is echoed twice.
  EXPECT_TRUE(next.out_.events_.empty());
}

// With no params extension there is nobody to ask for a flush, but the edit must still be stored.
TEST(ClapProcess, EditsWithoutTheHostsParamsExtensionAskForNoFlush) {
  FakeHost host;
  host.offerParams_ = false;
  PluginInstance instance(host);
  instance.object().editParam(osc1Gain, 0.3, 1);
  EXPECT_EQ(host.flushRequests_, 0);
  EXPECT_DOUBLE_EQ(instance.value(osc1Gain), 0.3);
}

// Without an active engine a flush can update the store and echo panel edits, and no more. The
// later activation has to carry those values into the engine.
TEST(ClapFlush, WhileInactiveAppliesValuesAndEchoesEdits) {
  FakeHost host;
  PluginInstance instance(host);
  instance.object().editParam(osc2Gain, 0.0, 0);
  instance.object().editParam(osc2Gain, 0.25, 1);
  InputEvents in;
  in.param(0, osc1Gain, 0.1);
  in.param(0, keyboardMode, 1.0);
  in.noteOn(0, 60, 1.0);  // nowhere to go while inactive
  OutputEvents out;
  instance.flush(&in, &out);
  EXPECT_DOUBLE_EQ(instance.value(osc1Gain), 0.1);
  EXPECT_EQ(instance.value(keyboardMode), 1.0);
  // The two panel edits; the two values from the host are not echoed.
  ASSERT_EQ(out.events_.size(), 2u);
  EXPECT_EQ(out.events_[0].type_, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(out.events_[1].type_, CLAP_EVENT_PARAM_VALUE);
  instance.flush(nullptr, nullptr);  // no lists at all

  // Activation pushes every stored value again; the dropped note never sounds.
  ASSERT_TRUE(instance.activate(kRate));
  AudioBlock block(kFrames);
  instance.process(block);
  ReferenceEngine reference(kRate);
  // Set directly on top of the defaults instead of sent as events, matching an activation that
  // pushes the store before the first block.
  reference.engine().setParameter(osc1Gain, 0.1);
  reference.engine().setParameter(keyboardMode, 1.0);
  reference.engine().setParameter(osc2Gain, 0.25);
  expectSameAudio(block, reference.render({}, kFrames));
  EXPECT_EQ(peak(block.channels_[0]), 0.0f);
}

// A flush has no samples, so its events take effect together before the next block, whatever their
// offsets.
TEST(ClapFlush, WhileActiveAppliesEventsBeforeTheNextBlock) {
  Active a;
  InputEvents in;
  in.param(3, osc1Shape, 6.0);
  in.noteOn(0, 48, 1.0);
  a.instance.object().editParam(outputLevel, 0.6, 1);
  OutputEvents out;
  a.instance.flush(&in, &out);
  ASSERT_EQ(out.events_.size(), 1u);
  EXPECT_EQ(out.events_[0].paramId_, static_cast<clap_id>(outputLevel));

  AudioBlock block(kFrames);
  a.instance.process(block);
  ReferenceEngine reference(kRate);
  // The panel edit comes first, though it was made after the list was filled; then the list sorted
  // by offset, with the note at 0 ahead of the shape at 3.
  reference.apply({paramChange(0, outputLevel, paramTable[outputLevel].toPlain(0.6)), noteOn(0, 48, 1.0f),
                   paramChange(3, osc1Shape, 6.0)});
  expectSameAudio(block, reference.render({}, kFrames));
  EXPECT_GT(peak(block.channels_[0]), 0.0f);
}

// The engine can follow a host only with both a finite positive tempo and a beat position; without
// them it gets a default, stopped Transport. A usable time signature is optional.
TEST(ClapProcess, TransportIsTranslatedOnlyWhenPositionAndTempoAreValid) {
  const uint32_t valid = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
  struct Case {
    const char* what;
    bool hasTransport;
    clap_event_transport host;
    Transport expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Transport stopped{};
  // Without a usable signature the bars are counted in fours and the host's bar start is ignored:
  // position 13.5 gives floor(13.5 / 4) x 4 = 12, and position 9 gives 8, not the 6 the host sent.
  // A stopped transport still passes on its position and tempo.
  const Case cases[] = {
      {"valid, 3/4 with bar start", true, makeTransport(valid | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 90, 13.5, 12, 3, 4),
       Transport{1, 13.5, 90, 12, 3, 4}},
      {"no signature: bars of 4 beats", true, makeTransport(valid, 140, 13.5, 12, 3, 4), Transport{1, 13.5, 140, 12, 4, 4}},
      {"signature with a zero", true, makeTransport(valid | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 140, 9, 6, 0, 4),
       Transport{1, 9, 140, 8, 4, 4}},
      {"stopped", true, makeTransport(valid & ~CLAP_TRANSPORT_IS_PLAYING, 100, 2, 0, 4, 4), Transport{0, 2, 100, 0, 4, 4}},
      {"no tempo flag", true, makeTransport(CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING, 100, 9, 8, 4, 4), stopped},
      {"no beats flag", true, makeTransport(CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING, 100, 9, 8, 4, 4), stopped},
      {"tempo 0", true, makeTransport(valid, 0, 9, 8, 4, 4), stopped},
      {"tempo NaN", true, makeTransport(valid, nan, 9, 8, 4, 4), stopped},
      {"tempo infinite", true, makeTransport(valid, inf, 9, 8, 4, 4), stopped},
      {"no transport", false, {}, stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new plug-in for each case, so no transport from the case before can be seen.
    Active a;
    AudioBlock block(kFrames);
    block.transport_ = c.hasTransport ? &c.host : nullptr;
    a.instance.process(block);
    // Null means the block came without a transport. A transport that was refused gives a non-null
    // default record instead.
    const Transport* seen = a.instance.object().lastTransport();
    if (!c.hasTransport) {
      EXPECT_EQ(seen, nullptr);
      continue;
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->playing_, c.expected.playing_);
    EXPECT_DOUBLE_EQ(seen->position_, c.expected.position_);
    EXPECT_EQ(seen->tempo_, c.expected.tempo_);
    EXPECT_DOUBLE_EQ(seen->barStart_, c.expected.barStart_);
    EXPECT_EQ(seen->numerator_, c.expected.numerator_);
    EXPECT_EQ(seen->denominator_, c.expected.denominator_);
  }
}

// Records one bar against a playing host (120 beats per minute, 4/4, 48 kHz: 96,000 frames a bar).
// The recording captures the keyboard intervals, which are reported as Seq Osc 2/3 Interval; when
// the fixed-length take is full the recorder switches to Play, reported as Seq Mode.
TEST(ClapReports, EngineDrivenValuesAreReportedToTheHost) {
  Active a;
  const uint32_t flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                         CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
  const uint32_t frames = 4800;  // 0.2 beats
  std::vector<OutputEvents::Event> reports;
  int intervalBlock = -1;
  int playBlock = -1;
  for (int k = 0; k < 30; ++k) {
    const double beats = 0.2 * k;
    // The bar start is the beat rounded down to a multiple of 4: block 21 is at beat 4.2, so its
    // bar starts at 4.
    const clap_event_transport transport = makeTransport(flags, 120.0, beats, std::floor(beats / 4) * 4, 4, 4);
    AudioBlock block(frames);
    block.transport_ = &transport;
    // Everything is set before the first note. Record mode only arms the recorder; the note in
    // block 1 starts the take and captures the intervals.
    if (k == 0) {
      block.in_.param(0, osc2Interval, 7.0);
      block.in_.param(0, osc3Interval, -5.0);
      block.in_.param(0, seqLength, 1.0);  // one bar
      block.in_.param(0, seqMode, 2.0);    // Record
    }
    if (k == 1) block.in_.noteOn(100, 60, 0.9);
    if (k == 3) block.in_.noteOff(0, 60);
    a.instance.process(block);
    for (const auto& e : block.out_.events_) {
      // Keeps the first block in which each report appears; -1 stays if it never comes and fails
      // the checks below.
      if (e.paramId_ == seqOsc2Interval && intervalBlock < 0) intervalBlock = k;
      if (e.paramId_ == seqMode && playBlock < 0) playBlock = k;
      reports.push_back(e);
    }
  }
  ASSERT_EQ(intervalBlock, 1);
  // A bar is 4 beats, or 20 blocks of 0.2 beats, so the take cannot be full any earlier.
  ASSERT_GE(playBlock, 20);
  // Exactly three: repeating a report in later blocks, or echoing the four values the host set in
  // block 0, would add to the count.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].type_, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(reports[0].paramId_, static_cast<clap_id>(seqOsc2Interval));
  EXPECT_EQ(reports[0].value_, 7.0);
  EXPECT_EQ(reports[1].paramId_, static_cast<clap_id>(seqOsc3Interval));
  EXPECT_EQ(reports[1].value_, -5.0);
  EXPECT_EQ(reports[2].paramId_, static_cast<clap_id>(seqMode));
  EXPECT_EQ(reports[2].value_, 1.0);
  for (const auto& e : reports) {
    EXPECT_EQ(e.size_, 56u);
    EXPECT_EQ(e.time_, 0u);
  }
  // A reported value must also be in the store, so that host, store and engine agree on it.
  EXPECT_EQ(a.instance.value(seqOsc2Interval), 7.0);
  EXPECT_EQ(a.instance.value(seqOsc3Interval), -5.0);
  EXPECT_EQ(a.instance.value(seqMode), 1.0);

  DisplaySnapshot copy;
  uint32_t seq = 0;
  ASSERT_TRUE(a.instance.object().liveSnapshot().tryRead(copy, seq));
  EXPECT_EQ(copy.status_.state_, static_cast<uint8_t>(TakeState::playing));

  // The recorded take travels with the state, byte for byte.
  const std::vector<uint8_t> saved = a.instance.save();
  EXPECT_GT(saved.size(), 703u);
  FakeHost otherHost;
  PluginInstance copyInstance(otherHost);
  ASSERT_TRUE(copyInstance.load(saved));
  // Saved again before activation, so the loaded take has to be kept even with no engine running.
  EXPECT_EQ(copyInstance.save(), saved);
  ASSERT_TRUE(copyInstance.activate(kRate));
  AudioBlock block(64);
  copyInstance.process(block);
  // Activating and rendering a block must not alter the take or the stored values.
  EXPECT_EQ(copyInstance.save(), saved);
}

// The sequence number rises by 2 with each publication, so an unchanged number means the block did
// not publish.
TEST(ClapSnapshot, PublishedAtOnceAndThenEverySampleRateOver30Frames) {
  Active a;
  const SnapshotBuffer& snapshot = a.instance.object().liveSnapshot();
  EXPECT_EQ(snapshot.sequence(), 0u);
  // 48000 / 30 = 1600 frames between publications while the recorder's state stays the same.
  struct Step {
    uint32_t frames;
    bool output;
    uint32_t sequenceAfter;
  };
  const Step steps[] = {
      {512, true, 2},    // the first block after activation always publishes
      {512, true, 2},    // 512
      {512, false, 2},   // 1024: blocks without outputs count their frames too
      {512, true, 2},    // 1536 < 1600
      {64, true, 4},     // 1600: due
      {1599, true, 4},
      {1, false, 6},
  };
  for (const Step& s : steps) {
    AudioBlock block(s.frames);
    block.hasOutput_ = s.output;
    a.instance.process(block);
    // The first block restarts the count without adding its own 512 frames, which is why the fifth
    // step lands exactly on 1600. After that 1599 is one frame short, and the single frame that
    // follows makes it due.
    EXPECT_EQ(snapshot.sequence(), s.sequenceAfter);
  }
  DisplaySnapshot copy;
  uint32_t seq = 0;
  ASSERT_TRUE(snapshot.tryRead(copy, seq));
  EXPECT_EQ(seq, 6u);
  EXPECT_EQ(copy.status_.version_, 7);
  // Not recording yet, the baseline for the state change below.
  EXPECT_EQ(copy.status_.state_, 0);

  // A change of the recorder's state publishes in the same block.
  AudioBlock record(16);
  record.in_.param(0, seqMode, 2.0);
  a.instance.process(record);
  EXPECT_EQ(snapshot.sequence(), 8u);
  ASSERT_TRUE(snapshot.tryRead(copy, seq));
  EXPECT_EQ(copy.status_.state_, static_cast<uint8_t>(TakeState::armed));
}

// The two blocks total 128 frames, too few for the throttle, so the second publication can only
// come from the new activation. The sequence goes on from 2 rather than starting over.
TEST(ClapSnapshot, ActivationPublishesAgainInTheFirstBlock) {
  Active a;
  AudioBlock first(64);
  a.instance.process(first);
  EXPECT_EQ(a.instance.object().liveSnapshot().sequence(), 2u);
  a.instance.deactivate();
  ASSERT_TRUE(a.instance.activate(kRate));
  AudioBlock again(64);
  a.instance.process(again);
  EXPECT_EQ(a.instance.object().liveSnapshot().sequence(), 4u);
}

}  // namespace
}  // namespace vessin::clapplugin::test
