// The engine's real-time contract: process allocates nothing and hands the caller's floating-point
// control word back unchanged, over full 4096-event blocks, on every path that renders the voices
// (the reference and each lane path the processor runs) and through silent stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "engine/Engine.h"
#include "tests/support/AllocationCounter.h"


namespace vessin {
namespace {

struct EngineRealtime : testing::TestWithParam<RenderPath> {};

TEST_P(EngineRealtime, ProcessAllocatesNothingAndRestoresTheControlWord) {
  Engine engine;
  ASSERT_TRUE(engine.prepare(48000));
  if (!engine.useRenderPath(GetParam())) GTEST_SKIP() << "this processor cannot run the path";
  constexpr int kEvents = 4096;
  constexpr int kBlock = 512;
  // Every kind of event spread over the block: notes of both parts, parameter changes of every
  // id (hidden and out of range included), unknown kinds, offsets before and past the block.
  std::vector<std::vector<EngineEvent>> blocks(4, std::vector<EngineEvent>(kEvents));
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < kEvents; ++k) {
      EngineEvent& e = blocks[b][static_cast<size_t>(k)];
      e.offset_ = k * (kBlock + 40) / kEvents - 20;
      e.kind_ = static_cast<uint8_t>((k + b) % 4);
      e.pitch_ = static_cast<int16_t>(24 + (k * 7 + b) % 90);
      e.noteId_ = k % 3 == 0 ? -1 : k;
      e.part_ = static_cast<uint8_t>(k % 5 == 0);
      e.paramId_ = (k * 13 + static_cast<int>(b)) % 56 - 1;
      e.value_ = paramTable[std::abs(e.paramId_) % kParamCount].max_ * ((k % 7) / 6.0);
    }
  }
  Transport transport;
  transport.playing_ = 1;
  std::vector<float> left(kBlock), right(kBlock);
  engine.process(blocks[0].data(), kEvents, left.data(), right.data(), kBlock, &transport);  // warm up

  // A control word with FTZ and DAZ clear and a non-default rounding mode, to see it come back.
  const unsigned int callerWord = (_mm_getcsr() & ~0x8040u & ~0x6000u) | 0x4000u;
  _mm_setcsr(callerWord);
  const long before = test::allocationCount();
  for (int b = 0; b < 100; ++b) {
    const std::vector<EngineEvent>& events = blocks[static_cast<size_t>(b) % blocks.size()];
    engine.process(events.data(), kEvents, left.data(), right.data(), kBlock, b % 2 ? &transport : nullptr);
    ASSERT_EQ(_mm_getcsr(), callerWord) << b;
  }
  // Every voice released and let go of: the engine falls silent and renders without the voices.
  EngineEvent allOff[128];
  for (int p = 0; p < 128; ++p) {
    allOff[p].kind_ = EngineEvent::noteOff;
    allOff[p].pitch_ = static_cast<int16_t>(p);
  }
  engine.process(allOff, 128, left.data(), right.data(), kBlock, nullptr);
  for (int b = 0; b < 400; ++b) {
    engine.process(nullptr, 0, left.data(), right.data(), kBlock, nullptr);
    ASSERT_EQ(_mm_getcsr(), callerWord) << b;
  }
  const long after = test::allocationCount();
  _mm_setcsr(callerWord & ~0x6000u);
  EXPECT_EQ(after - before, 0);
  void* probe = ::operator new(16);  // the counter itself works (a direct call is never elided)
  EXPECT_EQ(test::allocationCount(), after + 1);
  ::operator delete(probe);
  for (int i = 0; i < kBlock; ++i) ASSERT_TRUE(std::isfinite(left[i]));
  EXPECT_GT(engine.silentSamples(), 0u);
}

std::string pathName(const testing::TestParamInfo<RenderPath>& p) {
  switch (p.param) {
    case RenderPath::reference: return "Reference";
    case RenderPath::lanesBaseline: return "LanesBaseline";
    case RenderPath::lanesAvx2: return "LanesAvx2";
    case RenderPath::lanesAvx512: return "LanesAvx512";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineRealtime,
                         testing::Values(RenderPath::reference, RenderPath::lanesBaseline, RenderPath::lanesAvx2,
                                         RenderPath::lanesAvx512),
                         pathName);

}  // namespace
}  // namespace vessin
