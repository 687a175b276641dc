// Seam: the recorder's cross-thread paths under load. One thread runs the audio side (random
// notes, Seq Mode / Timing / Sync changes, transport starts and stops, installed takes); the other
// loops copyTake, copyRecording, pushCommand and undo and checks every copy. Run under
// ThreadSanitizer (label tsan) as well as in the normal builds.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "engine/Engine.h"

namespace vessin {
namespace {

// Checks a copied take; returns an empty string when it is sound.
std::string checkCopy(const Take& t, bool committed) {
  // Both size checks run before the loop, which indexes events_ up to count_ and would read past
  // the vector if the two disagreed.
  if (t.count_ > kMaxTakeEvents) return "count above capacity";
  if (t.events_.size() != t.count_) return "count differs from the events held";
  int ons = 0;
  // One balance per ordinal: a note on adds 1 and its note off takes 1 away, so a complete pair
  // ends at 0. Ordinals above kMaxTakeEvents have no slot; their note ons still count in ons.
  std::vector<int> open(kMaxTakeEvents + 1, 0);
  for (uint32_t k = 0; k < t.count_; ++k) {
    const TakeEvent& e = t.events_[k];
    if (k > 0 && e.time_ < t.events_[k - 1].time_) return "times decrease";
    if (e.type_ == TakeEvent::noteOn) {
      ++ons;
      if (e.index_ < open.size()) ++open[e.index_];
    } else if (e.type_ == TakeEvent::noteOff && e.index_ < open.size()) {
      --open[e.index_];
    }
  }
  if (t.noteCount_ != ons) return "noteCount_ differs from the note ons";
  // A recording in progress may hold a key that is still down, so open notes are an error only in
  // a valid committed take.
  if (committed && t.valid_)
    for (int v : open)
      if (v != 0) return "a note on without its note off";
  return {};
}

// Note k lasts from step k to step k + 1 under ordinal k. With notes = 30 the last note off falls
// on step 30 and the take ends at step 31, after 60 events.
Take pairedTake(int notes, uint8_t firstNote) {
  Take t;
  for (int k = 0; k < notes; ++k) {
    t.events_.push_back({int64_t(k) * kTicksPerStep, uint32_t(k), TakeEvent::noteOn, uint8_t(firstNote + k % 12), 90, 0});
    t.events_.push_back({int64_t(k + 1) * kTicksPerStep, uint32_t(k), TakeEvent::noteOff, uint8_t(firstNote + k % 12), 0, 0});
  }
  // The sort must be stable: where note k ends and note k + 1 begins on the same tick, the note
  // off stays first, as pushed.
  std::stable_sort(t.events_.begin(), t.events_.end(), [](auto& a, auto& b) { return a.time_ < b.time_; });
  t.count_ = uint32_t(t.events_.size());
  t.endTick_ = int64_t(notes + 1) * kTicksPerStep;
  t.noteCount_ = notes;
  t.valid_ = 1;
  return t;
}

TEST(CrossThread, CopiesStaySoundWhileTheEngineRecordsStepsAndPlays) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000.0));
  engine.setParameter(seqRate, 40.0);
  engine.setParameter(seqTiming, 1);
  const Take posted[2] = {pairedTake(30, 40), pairedTake(4000, 50)};
  // Apart from the engine, this is the only changing variable both threads use, so it is atomic.
  // The counters and the failure text belong to the main thread.
  std::atomic<bool> done{false};
  int copies = 0, recordings = 0;
  std::string failure;

  std::thread audio([&] {
    // Each thread has its own generator, since sharing one would be a data race in the test
    // itself. The seeds fix the random choices, not how the threads interleave.
    std::mt19937 rng(7);
    Transport t;
    std::vector<EngineEvent> events;
    std::vector<float> left(128), right(128);
    for (int b = 0; b < 4000; ++b) {
      events.clear();
      for (int k = int(rng() % 6); k > 0; --k) {
        EngineEvent e;
        e.offset_ = int(rng() % 128);
        e.kind_ = uint8_t(rng() % 2);
        e.pitch_ = int16_t(36 + rng() % 48);
        e.velocity_ = float(rng() % 128) / 127.0f;
        events.push_back(e);
      }
      const int32_t ids[] = {seqMode, seqTiming, seqSync, seqLength, keyboardMode};
      if (rng() % 8 == 0) {
        EngineEvent e;
        e.offset_ = int(rng() % 128);
        e.paramId_ = ids[rng() % 5];
        e.value_ = double(rng() % 3);
        events.push_back(e);
      }
      // Offsets were drawn at random, so the block is put in time order first. A parameter change
      // was pushed last and stays behind notes at the same offset.
      std::stable_sort(events.begin(), events.end(), [](auto& a, auto& c) { return a.offset_ < c.offset_; });
      if (rng() % 40 == 0) t.playing_ = uint8_t(rng() % 2);
      if (rng() % 60 == 0) engine.recorder_.setTake(posted[rng() % 2]);  // a posted take arrives
      engine.process(events.data(), int(events.size()), left.data(), right.data(), 128, &t);
      engine.reportSeqMode_ = engine.reportIntervals_ = 0;
      if (t.playing_) t.position_ += 128 * 2.0 / 48000.0;
    }
    done = true;
  });

  std::mt19937 rng(11);
  Take take, recording;
  while (!done) {
    engine.recorder_.copyTake(take);
    std::string why = checkCopy(take, true);
    // The recording is checked only when the call reports a copy; otherwise the variable could
    // still hold an earlier one.
    if (engine.recorder_.copyRecording(recording)) {
      ++recordings;
      if (why.empty()) why = checkCopy(recording, false);
    }
    if (!why.empty() && failure.empty()) failure = why;
    engine.recorder_.pushCommand(uint8_t(1 + rng() % 3));
    if (rng() % 8 == 0) engine.recorder_.undoRequest_ = 1;
    ++copies;
  }
  audio.join();
  EXPECT_EQ(failure, "");
  EXPECT_GT(copies, 10);
  // Without this the test could pass while never having checked a recording.
  EXPECT_GT(recordings, 0);
}

// The writer puts the same number into three separate parts of the block, so a copy mixing two
// publishes shows up as numbers that disagree.
TEST(CrossThread, SeqLockedSnapshotIsNeverTorn) {
  SeqLocked<DisplaySnapshot> shared;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    DisplaySnapshot s;
    for (int k = 1; k <= 3000; ++k) {
      s.status_.noteCount_ = k;
      s.accents_.count_ = uint32_t(k);
      s.followLog_.playPosition_ = k;
      shared.publish(s);
    }
    done = true;
  });
  DisplaySnapshot copy;
  uint32_t seq = 0;
  bool torn = false;
  while (!done) {
    if (!shared.tryRead(copy, seq) || copy.status_.noteCount_ == 0) continue;  // 0: the default block
    torn |= copy.status_.version_ != 7 || uint32_t(copy.status_.noteCount_) != copy.accents_.count_ ||
            double(copy.status_.noteCount_) != copy.followLog_.playPosition_;
  }
  writer.join();
  EXPECT_FALSE(torn);
  // The writer has finished, so a single attempt must succeed and return the last block. An even
  // sequence number means no write is under way.
  ASSERT_TRUE(shared.tryRead(copy, seq));
  EXPECT_EQ(copy.status_.noteCount_, 3000);
  EXPECT_EQ(seq % 2, 0u);
}

}  // namespace
}  // namespace vessin
