// Realtime factor of the engine: audio seconds rendered per CPU second, 10 s in 256-frame blocks,
// with all five voices held on a busy patch and with an idle engine. Each case runs three times
// and the fastest run counts, so that other work on a shared machine weighs less.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/Engine.h"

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

}  // namespace

int main() {
  for (double rate : {48000.0, 96000.0}) {
    for (int voices : {5, 0}) {
      double best = 0.0;
      for (int run = 0; run < 3; ++run) best = std::max(best, realtimeFactor(rate, voices));
      std::printf("realtime factor %.0f Hz %d voices: %.1fx\n", rate, voices, best);
    }
  }
  return 0;
}
