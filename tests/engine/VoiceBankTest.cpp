// The note-handling seam: voice allocation between the keyboard and sequence parts, the mono note
// stacks with priority, retrigger and glide, and the note offs of both.
#include <gtest/gtest.h>

#include <vector>

#include "engine/VoiceBank.h"
#include "params/ParamTable.h"

namespace vessin {
namespace {

constexpr double kInternalRate = 96000.0;

class VoiceBankTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int id = 0; id < kParamCount; ++id) params_[id] = paramTable[id].default_;
    bank_.reset(kInternalRate, params_);
  }
  void on(int pitch, int part = 0, int32_t id = -1) { bank_.noteOn(pitch, id, 0.0, 0.0, part, params_); }
  void off(int pitch, int part = 0, int32_t id = -1) { bank_.noteOff(pitch, id, part, params_); }
  const Voice& voice(int v) const { return bank_.voices_[v]; }
  // The voice holding a note of a part, -1 when none.
  int heldVoice(int pitch, int part = 0) const {
    for (int v = 0; v < kVoiceCount; ++v) {
      if (voice(v).held() && voice(v).note_ == pitch && voice(v).part_ == part) return v;
    }
    return -1;
  }
  int heldCount() const {
    int n = 0;
    for (const Voice& v : bank_.voices_) n += v.held() ? 1 : 0;
    return n;
  }

  double params_[kParamCount];
  VoiceBank bank_;
};

TEST_F(VoiceBankTest, PolyTakesFreeVoicesThenStealsTheOldest) {
  for (int k = 0; k < 5; ++k) on(60 + k);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(heldVoice(60 + k), k);
  on(70);  // all held, no sequence voice: the oldest keyboard voice
  EXPECT_EQ(heldVoice(70), 0);
  EXPECT_EQ(heldVoice(60), -1);
}

TEST_F(VoiceBankTest, ReleasedKeyPressedAgainReusesItsVoice) {
  for (int k = 0; k < 5; ++k) on(60 + k);
  off(60);  // voice 0, the oldest free voice
  off(63);  // voice 3
  on(63);
  EXPECT_EQ(heldVoice(63), 3);  // its own voice, though voice 0 is older
}

TEST_F(VoiceBankTest, KeyboardStealsTheSequenceVoiceFirst) {
  on(60);
  on(61);
  on(40, 1);  // sequence note on voice 2
  on(62);
  on(63);
  ASSERT_EQ(heldVoice(40, 1), 2);
  on(64);  // all five held: the sequence voice goes, though keyboard voices are older
  EXPECT_EQ(heldVoice(64), 2);
  EXPECT_EQ(heldCount(), 5);
}

TEST_F(VoiceBankTest, SequenceNeverTakesTheKeyboardsVoices) {
  for (int k = 0; k < 4; ++k) on(60 + k);
  on(70);
  off(70);  // voice 4 is free but the last keyboard voice
  on(40, 1);
  EXPECT_EQ(heldVoice(40, 1), -1);
  EXPECT_EQ(voice(4).part_, 0);
  on(71);  // voice 4 again
  on(41, 1);  // every voice held by the keyboard: dropped
  EXPECT_EQ(heldVoice(41, 1), -1);
  EXPECT_EQ(heldCount(), 5);
}

TEST_F(VoiceBankTest, IgnoresNotesOutsideTheKeyboardRange) {
  for (int pitch : {-1, 128, 1000}) on(pitch);
  EXPECT_EQ(heldCount(), 0);
}

TEST_F(VoiceBankTest, MonoHighPriorityWalksBackDown) {
  params_[keyboardMode] = 1;
  on(60);
  on(64);
  on(62);
  const int v = heldVoice(64);
  ASSERT_GE(v, 0);
  EXPECT_EQ(heldCount(), 1);
  struct Step {
    int release, sounding;
  };
  for (const Step s : {Step{64, 62}, Step{62, 60}}) {
    off(s.release);
    EXPECT_EQ(voice(v).note_, s.sounding);
    EXPECT_TRUE(voice(v).held());
  }
  off(60);
  EXPECT_FALSE(voice(v).held());
  EXPECT_EQ(voice(v).amp_.stage_, Envelope::release);
}

TEST_F(VoiceBankTest, MonoRetriggerRestartsTheEnvelopesOnlyWhenSet) {
  params_[keyboardMode] = 1;
  params_[monoPriority] = 1;  // Last
  for (const bool retrig : {false, true}) {
    SCOPED_TRACE(retrig);
    SetUp();
    params_[keyboardMode] = 1;
    params_[monoPriority] = 1;
    params_[monoRetrig] = retrig ? 1 : 0;
    on(60);
    Voice& x = bank_.voices_[heldVoice(60)];
    x.amp_.stage_ = Envelope::decay;  // as if the attack had ended
    x.amp_.value_ = 0.7;
    on(67);
    EXPECT_EQ(x.note_, 67);
    EXPECT_EQ(x.amp_.stage_, retrig ? Envelope::attack : Envelope::decay);
    EXPECT_EQ(x.amp_.value_, 0.7);  // attack from the present level
  }
  // High priority, a lower key: the selected pitch stays and nothing restarts.
  SetUp();
  params_[keyboardMode] = 1;
  params_[monoRetrig] = 1;
  on(67);
  Voice& x = bank_.voices_[heldVoice(67)];
  x.amp_.stage_ = Envelope::decay;
  on(60);
  EXPECT_EQ(x.note_, 67);
  EXPECT_EQ(x.amp_.stage_, Envelope::decay);
}

TEST_F(VoiceBankTest, FullMonoStackForgetsItsOldestKey) {
  params_[keyboardMode] = 1;
  params_[monoPriority] = 1;  // Last
  for (int k = 0; k < 33; ++k) on(40 + k);
  EXPECT_EQ(bank_.stacks_[0].count_, 32);
  EXPECT_EQ(bank_.stacks_[0].entries_[0].pitch_, 41);
  const int v = heldVoice(72);
  // Key 40 is no longer on the stack: its note off takes the poly rule and finds no voice on 40.
  off(40);
  EXPECT_TRUE(voice(v).held());
  EXPECT_EQ(bank_.stacks_[0].count_, 32);
}

TEST_F(VoiceBankTest, NoteOffMatchesByIdWhenGiven) {
  on(60, 0, 7);
  off(60, 0, 8);  // another id: still held
  EXPECT_GE(heldVoice(60), 0);
  off(61, 0, 7);  // the id decides, not the pitch
  EXPECT_EQ(heldVoice(60), -1);
  params_[keyboardMode] = 1;
  on(50, 0, 3);
  on(52, 0, 4);
  off(52, 0, 3);  // removes the entry of id 3 (pitch 50) from the stack
  EXPECT_EQ(bank_.stacks_[0].count_, 1);
  EXPECT_EQ(bank_.stacks_[0].entries_[0].noteId_, 4);
}

TEST_F(VoiceBankTest, MonoStackLetsGoOfAVoiceTheOtherPartTakes) {
  // The sequence's mono line holds voice 0; the keyboard holds the other four, then plays mono.
  bank_.setSequenceMono(true);
  on(40, 1);
  ASSERT_EQ(bank_.stacks_[1].voice_, 0);
  for (int k = 0; k < 4; ++k) on(60 + k);
  params_[keyboardMode] = 1;
  on(72);  // every voice held: the keyboard's line takes the sequence voice
  const int v = heldVoice(72);
  ASSERT_EQ(v, 0);
  EXPECT_EQ(bank_.stacks_[1].voice_, -1);
  off(40, 1);  // the sequence's note off must not cut the key still down
  EXPECT_TRUE(voice(v).held());
  EXPECT_EQ(voice(v).note_, 72);
  // The sequence's next note finds a voice of its own again.
  off(60);
  on(41, 1);
  EXPECT_GE(heldVoice(41, 1), 0);
  EXPECT_TRUE(voice(v).held());
}

TEST_F(VoiceBankTest, ReleaseAllSequenceVoices) {
  on(60);
  on(40, 1);
  on(41, 1);
  bank_.setSequenceMono(true);
  on(45, 1);
  bank_.releaseSequence();
  EXPECT_EQ(heldCount(), 1);
  EXPECT_GE(heldVoice(60), 0);
  EXPECT_EQ(bank_.stacks_[1].count_, 0);
  EXPECT_EQ(bank_.stacks_[1].soundingNote_, -1);
}

TEST_F(VoiceBankTest, MonoGlidesFromThePreviousLine) {
  params_[keyboardMode] = 1;
  params_[glideTime] = 0.5;
  on(60);
  const int v = heldVoice(60);
  EXPECT_EQ(voice(v).glidedPitch_, 60.0);  // the first note has nowhere to glide from
  off(60);
  on(72);  // after a pause: from the previous line's last note
  EXPECT_EQ(voice(v).note_, 72);
  EXPECT_EQ(voice(v).glidedPitch_, 60.0);
  params_[keyboardMode] = 0;
  on(50);  // poly notes never glide
  EXPECT_EQ(voice(heldVoice(50)).glidedPitch_, 50.0);
}

TEST_F(VoiceBankTest, NonFiniteTuningAndAccentCountAsZero) {
  bank_.noteOn(60, -1, NAN, INFINITY, 0, params_);
  const Voice& x = voice(heldVoice(60));
  EXPECT_EQ(x.tuningCents_, 0.0);
  EXPECT_EQ(x.accent_, 0.0);
  EXPECT_EQ(x.accentTarget_, 0.0);
}

}  // namespace
}  // namespace vessin
