// The wavetable cache seam: one immutable set per rate shared by every engine prepared at it,
// freed with its last holder (a prepare at another rate or a destructor), and concurrent prepares
// and releases on several threads. Run under ThreadSanitizer (label tsan) as well.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/WavetableCache.h"

namespace vessin {
namespace {

TEST(WavetableCache, EnginesAtOneRateShareOneSetAndTheLastHolderFreesIt) {
  auto engineA = std::make_unique<Engine>();
  auto engineB = std::make_unique<Engine>();
  EXPECT_EQ(engineA->wavetables(), nullptr);
  ASSERT_TRUE(engineA->prepare(32000.0));
  ASSERT_TRUE(engineB->prepare(32000.0));
  std::weak_ptr<const WavetableSet> at32k = acquireWavetables(32000.0);
  ASSERT_FALSE(at32k.expired());
  EXPECT_EQ(engineA->wavetables(), at32k.lock().get());
  EXPECT_EQ(engineB->wavetables(), at32k.lock().get());
  EXPECT_TRUE(engineA->wavetables()->ready());

  // A second prepare at the same rate keeps the set; another rate gets another set.
  ASSERT_TRUE(engineA->prepare(32000.0));
  EXPECT_EQ(engineA->wavetables(), at32k.lock().get());
  ASSERT_TRUE(engineA->prepare(24000.0));
  EXPECT_NE(engineA->wavetables(), engineB->wavetables());
  EXPECT_FALSE(at32k.expired());  // engine B still holds it

  // B's destructor lets go of the last reference to the 32 kHz set; A's prepare at yet another
  // rate lets go of the 24 kHz one.
  engineB.reset();
  EXPECT_TRUE(at32k.expired());
  std::weak_ptr<const WavetableSet> at24k = acquireWavetables(24000.0);
  ASSERT_TRUE(engineA->prepare(16000.0));
  EXPECT_TRUE(at24k.expired());

  // A refused rate changes nothing.
  const WavetableSet* held = engineA->wavetables();
  EXPECT_FALSE(engineA->prepare(0.0));
  EXPECT_EQ(engineA->wavetables(), held);
}

TEST(WavetableCache, ASharedSetHoldsWhatAFreshBuildHolds) {
  const std::shared_ptr<const WavetableSet> shared = acquireWavetables(44100.0);
  WavetableSet fresh;
  buildWavetables(fresh, 44100.0);
  EXPECT_EQ(shared->peak_, fresh.peak_);
  for (int i = 0; i < kWavetableCount; ++i) {
    const Wavetable& a = shared->tables_[static_cast<size_t>(i)];
    const Wavetable& b = fresh.tables_[static_cast<size_t>(i)];
    ASSERT_EQ(a.mask_, b.mask_) << i;
    ASSERT_EQ(std::memcmp(a.samples_, b.samples_, sizeof(float) * static_cast<size_t>(a.length())), 0) << i;
  }
}

// Several threads prepare engines and take sets at three rates in rounds that start together, so
// that first builds, waits for a build in progress, sharing and frees of the last reference all
// race. Within a round every holder of one rate must hold the same complete set; a holder lets go
// at the end of its round or at its next prepare, so sets are freed and built again while other
// threads take theirs.
TEST(WavetableCache, ConcurrentPreparesAndReleasesShareOneCompleteSetPerRate) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 6;
  // Low rates keep each build short under the sanitizers; 8 and 16 kHz have silent tables.
  const double rates[3] = {8000.0, 11025.0, 16000.0};
  std::map<double, float> expectedPeak;
  for (double r : rates) {
    WavetableSet reference;
    buildWavetables(reference, r);
    expectedPeak[r] = reference.peak_;
  }

  std::barrier sync(kThreads);
  const WavetableSet* seen[kRounds][kThreads] = {};
  std::string failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Even threads hold an engine across the rounds (released by a prepare at another rate,
      // finally by its destructor); odd ones take the set directly and drop it each round.
      std::unique_ptr<Engine> engine = t % 2 == 0 ? std::make_unique<Engine>() : nullptr;
      for (int round = 0; round < kRounds; ++round) {
        const double rate = rates[(t + round) % 3];
        std::shared_ptr<const WavetableSet> held;
        sync.arrive_and_wait();
        const WavetableSet* set = nullptr;
        if (engine) {
          if (!engine->prepare(rate)) failures[t] = "prepare refused";
          set = engine->wavetables();
        } else {
          held = acquireWavetables(rate);
          set = held.get();
        }
        if (set == nullptr || !set->ready() || set->peak_ != expectedPeak[rate])
          failures[t] = "incomplete set at round " + std::to_string(round);
        seen[round][t] = set;
        sync.arrive_and_wait();  // every holder of this round holds its set now
        for (int u = 0; u < kThreads; ++u) {
          const bool sameRate = (u + round) % 3 == (t + round) % 3;
          if ((seen[round][u] == set) != sameRate) failures[t] = "sets not shared by rate at round " + std::to_string(round);
        }
        sync.arrive_and_wait();
        held.reset();
        if (engine && round % 2 == 1) engine = std::make_unique<Engine>();  // destructor lets go
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
}  // namespace vessin
