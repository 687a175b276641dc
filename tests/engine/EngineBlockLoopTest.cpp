// The block loop's seam with the take recorder: which recorder calls come in which order, what the
// recorder sees at each, and how the engine takes the player's events, the forced Play and the
// captured intervals. A logging recorder stands in for the real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineBlockLoop.h"

namespace vessin {
namespace {

struct LoggingRecorder {
  struct Call {
    std::string what;
    int i = -1;
    int pitch = -1;
    bool flag = false;
    int activeVoices = 0;  // engine voices active when the call came
    double valueSeen = 0.0;  // the parameter value the call saw
  };

  void prepare(double rate) { rate_ = rate; }
  void syncTransport(const Transport* t, const double* params) {
    transport_ = t;
    params_ = params;
    log("sync", -1);
  }
  void noteEvent(bool on, int pitch, int32_t, float, int i) {
    log(on ? "on" : "off", i).pitch = pitch;
    if (forceOnNote_) forcedPlay_ = 1;
  }
  void keyboardMode(bool mono, int i) {
    Call& c = log("mode", i);
    c.flag = mono;
    c.valueSeen = params_[ParamId::keyboardMode];
  }
  // Every step runs on its own, so that the log shows each.
  int idleSteps(int i, int, const double*) { return i; }
  int playerStep(int i, const double* params, PlayerEvent* out) {
    log("step", i).valueSeen = params[seqMode];
    if (i == forceAtStep_) forcedPlay_ = 1;
    int n = 0;
    for (const auto& [at, e] : script_) {
      if (at == i) out[n++] = e;
    }
    return n;
  }
  bool takePendingIntervals(int32_t& a, int32_t& b) {
    if (!haveIntervals_) return false;
    a = osc2_;
    b = osc3_;
    haveIntervals_ = false;
    return true;
  }

  Call& log(const char* what, int i) {
    Call c;
    c.what = what;
    c.i = i;
    if (engine_ != nullptr) {
      for (const Voice& v : engine_->voiceBank().voices_) c.activeVoices += v.active_;
    }
    calls_.push_back(c);
    return calls_.back();
  }
  std::string trace() const {
    std::string s;
    for (const Call& c : calls_) s += c.what + (c.i >= 0 ? std::to_string(c.i) : "") + " ";
    return s;
  }

  uint8_t forcedPlay_ = 0;
  const SynthCore* engine_ = nullptr;
  const Transport* transport_ = nullptr;
  const double* params_ = nullptr;
  double rate_ = 0.0;
  std::vector<Call> calls_;
  std::vector<std::pair<int, PlayerEvent>> script_;
  int forceAtStep_ = -1;
  bool forceOnNote_ = false;
  bool haveIntervals_ = false;
  int32_t osc2_ = 0, osc3_ = 0;
};

using LoggedEngine = BasicEngine<LoggingRecorder>;

EngineEvent note(int offset, bool on, int pitch, uint8_t part = 0) {
  EngineEvent e;
  e.offset_ = offset;
  e.kind_ = on ? EngineEvent::noteOn : EngineEvent::noteOff;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.part_ = part;
  return e;
}

class EngineBlockLoop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.prepare(48000));
    engine_.recorder_.engine_ = &engine_;
    engine_.recorder_.calls_.clear();
  }
  void run(const std::vector<EngineEvent>& events, int n, const Transport* t = nullptr) {
    left_.assign(static_cast<size_t>(n), 0.0f);
    right_.assign(static_cast<size_t>(n), 0.0f);
    engine_.process(events.data(), static_cast<int>(events.size()), left_.data(), right_.data(), n, t);
  }
  LoggingRecorder& rec() { return engine_.recorder_; }

  LoggedEngine engine_;
  std::vector<float> left_, right_;
};

TEST_F(EngineBlockLoop, CallsComeInBlockOrder) {
  EngineEvent mode;
  mode.paramId_ = keyboardMode;
  mode.value_ = 1.0;
  const Transport transport;
  run({mode, note(2, true, 60), note(5, false, 60), note(5, false, 61, 1), note(11, true, 62)}, 8, &transport);
  // The part-1 note off reaches the engine only; the note past the end comes after the last step.
  EXPECT_EQ(rec().trace(), "sync mode0 step0 step1 on2 step2 step3 step4 off5 step5 step6 step7 on8 ");
  EXPECT_EQ(rec().rate_, 48000.0);
  EXPECT_EQ(rec().transport_, &transport);
  EXPECT_EQ(rec().params_, engine_.params_);
  // Keyboard Mode reaches the recorder after it is stored.
  EXPECT_TRUE(rec().calls_[1].flag);
  EXPECT_EQ(rec().calls_[1].valueSeen, 1.0);
  // Keyboard notes reach the recorder before the engine gives them a voice.
  EXPECT_EQ(rec().calls_[4].activeVoices, 0);
  EXPECT_EQ(rec().calls_[5].activeVoices, 1);
}

TEST_F(EngineBlockLoop, NoSamplesStillSyncsAndAppliesEvents) {
  run({note(0, true, 60), note(3, true, 64)}, 0);
  EXPECT_EQ(rec().trace(), "sync on0 on0 ");
  EXPECT_EQ(rec().transport_, nullptr);
}

TEST_F(EngineBlockLoop, ForcedPlayIsTakenRightAfterThePlayerStep) {
  rec().forceAtStep_ = 3;
  run({}, 8);
  EXPECT_EQ(rec().forcedPlay_, 0);
  EXPECT_EQ(rec().calls_[4].valueSeen, 0.0);  // step 3 sees Off
  EXPECT_EQ(rec().calls_[5].valueSeen, 1.0);  // step 4 already sees Play
  EXPECT_EQ(engine_.params_[seqMode], 1.0);
  EXPECT_EQ(engine_.reportSeqMode_, 1);
  EXPECT_EQ(engine_.reportIntervals_, 0);
}

TEST_F(EngineBlockLoop, ForcedPlayAfterTheLastSampleAndIntervalsReportTogether) {
  rec().forceOnNote_ = true;
  rec().haveIntervals_ = true;
  rec().osc2_ = 30;
  rec().osc3_ = -20;
  run({note(64, true, 60)}, 16);  // applied after the last sample
  EXPECT_EQ(rec().forcedPlay_, 0);
  EXPECT_EQ(engine_.params_[seqMode], 1.0);
  EXPECT_EQ(engine_.reportSeqMode_, 1);
  EXPECT_EQ(engine_.reportIntervals_, 1);
  EXPECT_EQ(engine_.reportedOsc2Interval_, 30);
  EXPECT_EQ(engine_.reportedOsc3Interval_, -20);
  EXPECT_EQ(engine_.params_[seqOsc2Interval], 24.0);
  EXPECT_EQ(engine_.params_[seqOsc3Interval], -12.0);
}

TEST_F(EngineBlockLoop, PlayerEventsPlayTheSequencePart) {
  const auto pe = [](uint8_t type, uint32_t noteNumber = 0, uint32_t id = 0, float accent = 0.0f) {
    PlayerEvent e;
    e.type_ = type;
    e.note_ = noteNumber;
    e.noteId_ = id;
    e.accent_ = accent;
    return e;
  };
  rec().script_ = {{0, pe(PlayerEvent::noteOn, 50, 0x40000000u, 0.5f)},
                   {0, pe(PlayerEvent::noteOn, 300, 0x40000001u)},  // not a note: ignored
                   {2, pe(PlayerEvent::toMono)},
                   {4, pe(PlayerEvent::noteOn, 55, 0x40000002u)},
                   {6, pe(PlayerEvent::noteOff, 50, 0x40000000u)}};
  run({}, 8);
  const VoiceBank& bank = engine_.voiceBank();
  EXPECT_EQ(bank.sequenceMono_, 1);
  int held = 0;
  for (const Voice& v : bank.voices_) {
    if (!v.held()) continue;
    ++held;
    EXPECT_EQ(v.part_, 1);
    EXPECT_EQ(v.note_, 55);
    EXPECT_EQ(v.noteId_, 0x40000002);
  }
  EXPECT_EQ(held, 1);
  EXPECT_EQ(bank.voices_[0].accentTarget_, 0.5);
  // Player notes do not go back to the recorder.
  EXPECT_EQ(rec().trace().find("on"), std::string::npos);

  rec().script_ = {{0, pe(PlayerEvent::releaseAll)}, {1, pe(PlayerEvent::toPoly)}};
  run({}, 2);
  for (const Voice& v : bank.voices_) EXPECT_FALSE(v.held());
  EXPECT_EQ(bank.sequenceMono_, 0);
  EXPECT_EQ(bank.stacks_[1].count_, 0);
}

// The silent engine's shortcut changes nothing the recorder sees: the same calls in the same order,
// each seeing the same voices sounding and the same values, and the same samples.
TEST_F(EngineBlockLoop, SilentShortcutKeepsEveryRecorderCall) {
  const auto play = [](LoggedEngine& engine, std::vector<LoggingRecorder::Call>& calls, std::vector<float>& out) {
    const PlayerEvent on{PlayerEvent::noteOn, 64, 0x40000000u, 0.25f};
    const PlayerEvent off{PlayerEvent::noteOff, 64, 0x40000000u, 0.0f};
    std::vector<float> left(512), right(512);
    for (int b = 0; b < 60; ++b) {
      engine.recorder_.script_.clear();
      if (b == 30) engine.recorder_.script_ = {{100, on}, {300, off}};  // the take's note, after a silence
      std::vector<EngineEvent> events;
      if (b == 0) events = {note(5, true, 60), note(40, false, 60)};
      if (b == 45) events = {note(511, true, 50), note(512, false, 50)};
      engine.process(events.data(), static_cast<int>(events.size()), left.data(), right.data(), 512, nullptr);
      out.insert(out.end(), left.begin(), left.end());
    }
    calls = engine.recorder_.calls_;
  };
  std::vector<LoggingRecorder::Call> withCalls, withoutCalls;
  std::vector<float> withOut, withoutOut;
  engine_.setParameter(ampRelease, 0.05);
  play(engine_, withCalls, withOut);
  EXPECT_GT(engine_.silentSamples(), 15000u);

  LoggedEngine full;
  ASSERT_TRUE(full.prepare(48000));
  full.recorder_.engine_ = &full;
  full.setSkipAtRest(false);
  full.setParameter(ampRelease, 0.05);
  play(full, withoutCalls, withoutOut);
  EXPECT_EQ(full.silentSamples(), 0u);

  ASSERT_EQ(withCalls.size(), withoutCalls.size());
  for (size_t k = 0; k < withCalls.size(); ++k) {
    const LoggingRecorder::Call& a = withCalls[k];
    const LoggingRecorder::Call& b = withoutCalls[k];
    ASSERT_TRUE(a.what == b.what && a.i == b.i && a.pitch == b.pitch && a.flag == b.flag &&
                a.activeVoices == b.activeVoices && a.valueSeen == b.valueSeen)
        << "call " << k << ": " << a.what << a.i << " sees " << a.activeVoices << " voices, without the shortcut "
        << b.what << b.i << " sees " << b.activeVoices;
  }
  EXPECT_EQ(withOut, withoutOut);
}

}  // namespace
}  // namespace vessin
