// Realtime factor of the engine: audio seconds rendered per CPU second, 10 s in 256-frame blocks,
// with all five voices held on a busy patch and with an idle engine. Each case runs three times
// and the fastest run counts, so that other work on a shared machine weighs less.
// The sequencer section plays a 16-step take (free, and recorded against the host's bars) and a
// full take under the tempo follower and the accent listener while the player joins on the
// keyboard, and prints the worst single block that had to re-analyse the take (a new loop length
// or a new take), beside the worst ordinary block, and the analysis alone: the worst player step
// that re-analysed, timed in runs of their own (so that its clock reads weigh on no block figure).
// The preparation section times Engine::prepare for the first engine at a rate (which builds the
// wavetables) and for the next one (which shares them), and measures the heap that sixteen
// prepared engines hold: the allocator's bytes in use (mallinfo2: arena plus mmapped chunks),
// before and after, engines included.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/Engine.h"
#include "engine/EngineBlockLoop.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double realtimeFactor(double sampleRate, int voices) {
  constexpr int kBlock = 256;
  constexpr double kSeconds = 10.0;
  vessin::Engine engine;
  if (!engine.prepare(sampleRate)) return 0.0;
  engine.setParameter(vessin::filterResonance, 0.7);
  engine.setParameter(vessin::filterEnvAmount, 48.0);
  engine.setParameter(vessin::chorus, 2.0);  // Fast
  engine.setParameter(vessin::modDepth, 0.3);
  engine.setParameter(vessin::modDestination, 2.0);  // Filter

  std::vector<vessin::EngineEvent> notes;
  const int pitches[5] = {48, 55, 60, 64, 67};
  for (int v = 0; v < voices; ++v) {
    vessin::EngineEvent e;
    e.kind_ = vessin::EngineEvent::noteOn;
    e.pitch_ = static_cast<int16_t>(pitches[v]);
    e.velocity_ = 0.8f;
    notes.push_back(e);
  }
  std::vector<float> left(kBlock), right(kBlock);
  const long blocks = static_cast<long>(kSeconds * sampleRate / kBlock);
  const double start = cpuSeconds();
  for (long b = 0; b < blocks; ++b) {
    const int count = b == 0 ? static_cast<int>(notes.size()) : 0;
    engine.process(notes.data(), count, left.data(), right.data(), kBlock, nullptr);
  }
  const double used = cpuSeconds() - start;
  const double rendered = static_cast<double>(blocks) * kBlock / sampleRate;
  return used > 0.0 ? rendered / used : 0.0;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The recorder with its player steps timed while timing_ is set: in a block that re-analyses the
// take, the slowest step is the one that did (the others take well under a microsecond).
struct TimedRecorder : vessin::TakeRecorder {
  int playerStep(int i, const double* params, vessin::PlayerEvent* out) noexcept {
    if (!timing_) return TakeRecorder::playerStep(i, params, out);
    const auto start = std::chrono::steady_clock::now();
    const int n = TakeRecorder::playerStep(i, params, out);
    worstStepMs_ = std::max(worstStepMs_, msSince(start));
    return n;
  }
  bool timing_ = false;
  double worstStepMs_ = 0.0;
};

// Chords of notesPerStep notes every fourth step, single notes between, at most 4,096 notes
// (8,192 events, a full take); synced: recorded against the host's bars from beat 0.
vessin::Take stepTake(int steps, int notesPerStep, bool synced = false) {
  vessin::Take t;
  t.synced_ = synced ? 1 : 0;
  uint32_t ordinal = 0;
  for (int s = 0; s < steps; ++s) {
    const int chord = s % 4 == 0 ? notesPerStep : 1;
    for (int k = 0; k < chord && ordinal < vessin::kMaxTakeEvents / 2; ++k) {
      const auto note = static_cast<uint8_t>(48 + (s * 5 + k * 4) % 36);
      t.events_.push_back({int64_t(s) * vessin::kTicksPerStep, ordinal, vessin::TakeEvent::noteOn, note,
                           static_cast<uint8_t>(60 + (s * 13) % 60), 0});
      t.events_.push_back({int64_t(s) * vessin::kTicksPerStep + vessin::kTicksPerStep / 2, ordinal,
                           vessin::TakeEvent::noteOff, note, 0, 0});
      ++ordinal;
    }
  }
  std::stable_sort(t.events_.begin(), t.events_.end(), [](const auto& a, const auto& b) { return a.time_ < b.time_; });
  t.count_ = static_cast<uint32_t>(t.events_.size());
  t.endTick_ = int64_t(steps) * vessin::kTicksPerStep;
  t.noteCount_ = static_cast<int32_t>(ordinal);
  t.valid_ = 1;
  return t;
}

struct SequencerFigures {
  double realtime = 0.0;
  double worstBlockMs = 0.0;
  double worstReanalysisMs = 0.0;
  double worstAnalysisMs = 0.0;  // with TimedRecorder only
};

// Plays take for 10 s in 256-frame blocks; every 2 s the loop length changes (Seq Delay, or for a
// synced take Seq Delay (Sync) by a bar) and every 5 s the take is installed again, both forcing
// a re-analysis.
template <class Recorder>
SequencerFigures sequencerRun(const vessin::Take& take) {
  using namespace vessin;
  constexpr int kBlock = 256;
  constexpr double kRate = 48000.0;
  const bool synced = take.synced_ != 0;
  BasicEngine<Recorder> engine;
  SequencerFigures f;
  if (!engine.prepare(kRate)) return f;
  engine.setParameter(seqSync, synced ? 1.0 : 0.0);
  engine.setParameter(seqRate, 8.0);
  engine.setParameter(followPull, 0.6);
  engine.setParameter(seqMode, 1.0);
  engine.recorder_.setTake(take);
  Transport transport;
  transport.playing_ = 1;
  std::vector<float> left(kBlock), right(kBlock);
  std::vector<EngineEvent> events;
  events.reserve(8);
  const long blocks = static_cast<long>(10.0 * kRate / kBlock);
  double cpu = 0.0;
  bool longer = false;
  for (long b = 0; b < blocks; ++b) {
    events.clear();
    const long sample = b * kBlock;
    bool reanalysis = b == 0;  // the first block analyses the installed take
    if (b > 0 && sample % 96000 < kBlock) {  // every 2 s: another loop length
      longer = !longer;
      EngineEvent e;
      e.paramId_ = synced ? seqDelaySync : seqDelay;
      e.value_ = longer ? (synced ? 4.0 : 0.5) : 0.0;
      events.push_back(e);
      reanalysis = true;
    }
    if (sample % 12000 < kBlock) {  // the player joins a quarter second apart
      EngineEvent on;
      on.kind_ = EngineEvent::noteOn;
      on.pitch_ = static_cast<int16_t>(48 + (b % 12));
      on.velocity_ = 0.7f;
      on.offset_ = 10;
      EngineEvent off = on;
      off.kind_ = EngineEvent::noteOff;
      off.offset_ = 200;
      events.push_back(on);
      events.push_back(off);
    }
    const bool posted = b > 0 && sample % 240000 < kBlock;  // every 5 s: the take posted again
    if constexpr (std::is_same_v<Recorder, TimedRecorder>) engine.recorder_.timing_ = reanalysis || posted;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    if (posted) {
      engine.recorder_.setTake(take);
      reanalysis = true;
    }
    engine.process(events.data(), static_cast<int>(events.size()), left.data(), right.data(), kBlock,
                   synced ? &transport : nullptr);
    cpu += cpuSeconds() - cpuStart;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (reanalysis ? f.worstReanalysisMs : f.worstBlockMs) = std::max(reanalysis ? f.worstReanalysisMs : f.worstBlockMs, ms);
    transport.position_ += kBlock * transport.tempo_ / 60.0 / kRate;
  }
  f.realtime = cpu > 0.0 ? blocks * kBlock / kRate / cpu : 0.0;
  if constexpr (std::is_same_v<Recorder, TimedRecorder>) f.worstAnalysisMs = engine.recorder_.worstStepMs_;
  return f;
}

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

struct PrepareFigures {
  double firstMs = 0.0;
  double nextMs = 0.0;
};

// No engine may hold the rate's tables when this starts, so that the first prepare builds them.
PrepareFigures prepareTimes(double sampleRate) {
  PrepareFigures f;
  auto first = std::make_unique<vessin::Engine>();
  auto second = std::make_unique<vessin::Engine>();
  auto start = std::chrono::steady_clock::now();
  first->prepare(sampleRate);
  f.firstMs = msSince(start);
  start = std::chrono::steady_clock::now();
  second->prepare(sampleRate);
  f.nextMs = msSince(start);
  return f;
}

double megabytesOfEngines(int count, double sampleRate) {
  const size_t before = heapInUse();
  std::vector<std::unique_ptr<vessin::Engine>> engines;
  for (int k = 0; k < count; ++k) {
    engines.push_back(std::make_unique<vessin::Engine>());
    engines.back()->prepare(sampleRate);
  }
  return static_cast<double>(heapInUse() - before) / 1e6;
}

}  // namespace

int main() {
  {
    const vessin::Take sixteen = stepTake(16, 3);
    const vessin::Take sixteenSynced = stepTake(16, 3, true);
    const vessin::Take full = stepTake(1366, 9);  // 8,192 events over 1,366 steps: the largest analysis
    struct Case { const char* name; const vessin::Take* take; };
    const Case cases[] = {{"16-step take, free", &sixteen},
                          {"16-step take, synced", &sixteenSynced},
                          {"8192-event take, free", &full}};
    for (const Case& c : cases) {
      SequencerFigures best;
      for (int run = 0; run < 3; ++run) {
        const SequencerFigures f = sequencerRun<vessin::TakeRecorder>(*c.take);
        const SequencerFigures timed = sequencerRun<TimedRecorder>(*c.take);
        best.realtime = std::max(best.realtime, f.realtime);
        best.worstBlockMs = run == 0 ? f.worstBlockMs : std::min(best.worstBlockMs, f.worstBlockMs);
        best.worstReanalysisMs = run == 0 ? f.worstReanalysisMs : std::min(best.worstReanalysisMs, f.worstReanalysisMs);
        best.worstAnalysisMs = run == 0 ? timed.worstAnalysisMs : std::min(best.worstAnalysisMs, timed.worstAnalysisMs);
      }
      std::printf("sequencer %s: realtime factor %.1fx, worst re-analysis block %.3f ms (analysis alone %.3f ms),"
                  " worst other block %.3f ms (256 frames = 5.333 ms)\n",
                  c.name, best.realtime, best.worstReanalysisMs, best.worstAnalysisMs, best.worstBlockMs);
    }
  }

  for (double rate : {48000.0, 96000.0}) {
    for (int voices : {5, 0}) {
      double best = 0.0;
      for (int run = 0; run < 3; ++run) best = std::max(best, realtimeFactor(rate, voices));
      std::printf("realtime factor %.0f Hz %d voices: %.1fx\n", rate, voices, best);
    }
  }

  PrepareFigures best;
  for (int run = 0; run < 3; ++run) {
    const PrepareFigures f = prepareTimes(48000.0);
    best.firstMs = run == 0 ? f.firstMs : std::min(best.firstMs, f.firstMs);
    best.nextMs = run == 0 ? f.nextMs : std::min(best.nextMs, f.nextMs);
  }
  std::printf("prepare 48000 Hz first instance: %.1f ms\n", best.firstMs);
  std::printf("prepare 48000 Hz next instance: %.2f ms\n", best.nextMs);
  std::printf("16 instances at 48000 Hz: %.1f MB\n", megabytesOfEngines(16, 48000.0));
  return 0;
}
