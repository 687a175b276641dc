// libFuzzer target: the CLAP plug-in's state load on arbitrary bytes, once through a stream that
// hands out every byte asked for and once through one that hands out a few bytes a read; both give
// the same answer and the same saved state. A refused state leaves the saved state exactly as it
// was; an accepted one saves a state that loads into a fresh plug-in and saves again to the same
// bytes. Once an audio block has installed the loaded take, the saved take is the writer's blob of
// that take, which installs again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/Plugin.h"
#include "engine/TakeBlob.h"
#include "params/ParamTable.h"
#include "presetter/PresetterState.h"
#include "tests/clap/FakeHost.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/StateTakes.h"
#include "ui/window/WindowState.h"

namespace {

using namespace vessin;
using namespace vessin::clapplugin::test;
using vessin::fuzz::require;
using Bytes = std::vector<uint8_t>;

constexpr size_t kTakePartAt = 8 + 12 * kParamCount;  // after the version, the count and 54 pairs

template <class T>
void put(Bytes& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class Part>
void putPart(Bytes& out, const Part& part) {
  put(out, static_cast<uint32_t>(part.size()));
  out.insert(out.end(), part.begin(), part.end());
}

// What every plug-in holds before the fuzzed state arrives: values away from their defaults, a
// take, a user bank's selection and the compact layout, so that a change anywhere shows.
const Bytes& startState() {
  static const Bytes state = [] {
    Bytes b;
    put(b, uint32_t{5});
    put(b, uint32_t{kParamCount});
    for (uint32_t id = 0; id < kParamCount; ++id) {
      put(b, id);
      put(b, id % 3 == 0 ? 0.25 : paramTable[id].defaultNormalized());
    }
    putPart(b, writeTakeBlob(statetest::takeWithEveryFieldSet()));
    putPart(b, ui::encodePresetterState({"START BANK", 42, 1}));
    putPart(b, ui::encodeWindowState({1, 1.25f}));
    return b;
  }();
  return state;
}

bool load(const PluginInstance& plugin, const Bytes& bytes, size_t chunk = SIZE_MAX) {
  MemoryStream stream(bytes);
  stream.chunk_ = chunk;
  return plugin.state()->load(plugin.plugin(), stream.in());
}

// A plug-in, never activated, that has just loaded the start state. One lives for the whole run:
// the start state sets every parameter, the take, the selection and the window state again, so
// nothing of an earlier input shows in what it saves. Activating would: use a fresh one for that.
const PluginInstance& started(int which) {
  static FakeHost host;
  static PluginInstance plugins[2] = {PluginInstance(host), PluginInstance(host)};
  const PluginInstance& plugin = plugins[which];
  require(load(plugin, startState()), "the start state loads");
  return plugin;
}

Bytes takePart(const Bytes& state) {
  uint32_t n = 0;
  require(state.size() >= kTakePartAt + 4, "a saved state holds every pair and a take length");
  std::memcpy(&n, state.data() + kTakePartAt, 4);
  require(state.size() - kTakePartAt - 4 >= n, "a saved take part is whole");
  return {state.begin() + kTakePartAt + 4, state.begin() + kTakePartAt + 4 + n};
}

Bytes canonical(const Bytes& blob) {
  Take take;
  if (!blob.empty()) require(readTakeBlob(blob.data(), blob.size(), take), "a saved take part reads");
  return writeTakeBlob(take);
}

// Loads state into a plug-in that stays active for the whole run, runs one short block, which
// installs the take, and saves. The saved take depends only on the take last installed; the block
// may change what the engine reports by itself (Seq Osc 2 and 3 Interval, Seq Mode) after what the
// earlier inputs left playing, so those three values are not compared.
Bytes installed(const Bytes& state) {
  static FakeHost host;
  static PluginInstance plugin(host);
  static const bool active = plugin.activate(48000.0);
  require(active, "the plug-in activates");
  require(load(plugin, state), "a saved state loads into an active plug-in");
  AudioBlock block(16);
  plugin.process(block);
  const Bytes saved = plugin.save();
  for (uint32_t id = 0; id < kParamCount; ++id) {
    if (id == seqOsc2Interval || id == seqOsc3Interval || id == seqMode) continue;
    require(std::memcmp(saved.data() + 8 + 12 * id, state.data() + 8 + 12 * id, 12) == 0,
            "installing the take changes no parameter but those the engine reports");
  }
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  const PluginInstance& whole = started(0);
  const PluginInstance& pieces = started(1);
  const Bytes before = whole.save();

  const bool loaded = load(whole, input);
  require(load(pieces, input, 1 + size % 13) == loaded, "short reads give the same answer");
  const Bytes saved = whole.save();
  require(pieces.save() == saved, "short reads load the same state");
  if (!loaded) {
    require(saved == before, "a refused state changes no saved byte");
    return 0;
  }
  FakeHost host;
  PluginInstance again(host);
  require(load(again, saved), "a saved state loads");
  require(again.save() == saved, "a saved state saves again to the same bytes");
  const Bytes running = installed(saved);
  require(takePart(running) == canonical(takePart(saved)), "the recorder gives back the take it was given");
  require(takePart(installed(running)) == takePart(running), "an installed take installs again to the same bytes");
  return 0;
}
