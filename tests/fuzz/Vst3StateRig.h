// The VST3 processor as the fuzz targets load and save it: instances made through the factory by
// the fake host of tests/vst3, a start state away from every default, and the checks that a saved
// component state loads and saves again to the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/TakeBlob.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/StateTakes.h"
#include "tests/vst3/FakeHost.h"

namespace vessin::fuzz {

using namespace vessin::vst3;

using Bytes = std::vector<uint8_t>;

/// Offset of the take length in a version-5 component state (after the version, count, 54 pairs).
inline constexpr size_t kTakePartAt = 656;

/// What every processor holds before the fuzzed input arrives: values away from their defaults
/// and a take with every field set, so that a change anywhere shows in the saved state.
inline const Bytes& startState() {
  static const Bytes state = [] {
    auto pairs = test::defaultPairs();
    for (auto& [id, value] : pairs) value = id % 3 == 0 ? 0.25 : value;
    const Bytes blob = writeTakeBlob(statetest::takeWithEveryFieldSet());
    return test::makeState(5, pairs, &blob);
  }();
  return state;
}

/// A memory stream over bytes that hands out at most maxChunk bytes a read (0: all asked).
inline IPtr<test::MemoryStream> streamOf(const Bytes& bytes, size_t maxChunk = 0) {
  auto stream = IPtr<test::MemoryStream>::adopt(new test::MemoryStream(bytes));
  stream->maxChunk_ = maxChunk;
  return stream;
}

/// The processor's setState through streamOf(bytes, maxChunk).
inline abi::tresult load(test::Instance& plugin, const Bytes& bytes, size_t maxChunk = 0) {
  return plugin.component_->setState(streamOf(bytes, maxChunk).get());
}

inline Bytes save(test::Instance& plugin) { return test::componentState(plugin.component_.get()); }

/// A processor (with its controller, not connected) that has just loaded the start state; nothing
/// has run on its audio side. One lives for the whole run: loading the start state sets every
/// parameter and posts the start take again, so nothing of an earlier input shows in what it saves
/// (setState on its own never reaches the recorder). Only terminate would: use a fresh one for that.
inline test::Instance& started(int which) {
  static test::Instance plugins[2] = {test::Instance({}, false), test::Instance({}, false)};
  test::Instance& plugin = plugins[which];
  require(load(plugin, startState()) == abi::kResultOk, "the start state loads");
  return plugin;
}

/// The take part of a saved version-5 state.
inline Bytes takePart(const Bytes& state) {
  require(state.size() >= kTakePartAt + 4, "a saved state holds every pair and a take length");
  int32_t n = 0;
  std::memcpy(&n, state.data() + kTakePartAt, 4);
  require(n >= 0 && state.size() - kTakePartAt - 4 >= static_cast<size_t>(n), "a saved take part is whole");
  return {state.begin() + kTakePartAt + 4, state.begin() + kTakePartAt + 4 + n};
}

/// The blob the writer makes of a blob's take: what the recorder gives back once it holds it.
inline Bytes canonical(const Bytes& blob) {
  Take take;
  if (!blob.empty()) require(readTakeBlob(blob.data(), blob.size(), take), "a posted take reads");
  return writeTakeBlob(take);
}

/// A fresh processor loads a saved state and saves the same bytes; once terminate has installed
/// the take it saves installed.
inline void reloads(const Bytes& state, const Bytes& installed) {
  test::Instance again({}, false);
  require(load(again, state) == abi::kResultOk, "a saved state loads");
  require(save(again) == state, "a saved state saves again to the same bytes");
  again.component_->terminate();
  require(save(again) == installed, "a reloaded state holds the same take once installed");
}

/// After a take was posted with the given bytes and accepted: the saved state carries those bytes
/// until the take is installed, then the recorder's take, which is the blob's take; both load and
/// save again to the same bytes.
inline void checkPostedTake(test::Instance& plugin, const Bytes& posted) {
  const Bytes saved = save(plugin);
  require(takePart(saved) == posted, "before the audio side takes it, the state saves the posted bytes");
  plugin.component_->terminate();
  const Bytes installed = save(plugin);
  require(takePart(installed) == canonical(posted), "the recorder gives back the take it was given");
  require(std::memcmp(saved.data(), installed.data(), kTakePartAt) == 0, "installing the take changes no parameter");
  reloads(saved, installed);
  reloads(installed, installed);
}

}  // namespace vessin::fuzz
