// libFuzzer target: the VST3 controller's two state readers on arbitrary bytes, each once through
// a stream that hands out every byte asked for and once through one that hands out a few bytes a
// read (both give the same answer and leave the same controller).
//   setState, the "PRS1" chunk and the "WIN1" block: a refused state changes nothing; an accepted
//   one takes the chunk's selection and the block that follows it, or the standard layout at scale
//   1.0 when no valid block follows, touches no parameter, and saves a state that loads and saves
//   again to the same bytes.
//   setComponentState, the processor's state: each readable pair applies as it is read, up to the
//   first pair the bytes do not hold, which answers false; a state read to its end sets Follow
//   Pull, Follow Pocket and Listen Accent to 0 when it has no pair for them. Parameters no pair
//   names keep their values, and the controller state does not change.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "params/ParamTable.h"
#include "presetter/PresetterState.h"
#include "tests/fuzz/Vst3StateRig.h"
#include "tests/vst3/Inspect.h"
#include "ui/window/WindowState.h"

namespace {

using namespace vessin;
using namespace vessin::vst3;
using namespace vessin::fuzz;
using Values = std::array<double, kParamCount>;

const Bytes& startControllerState() {
  static const Bytes state = [] {
    Bytes bytes = ui::encodePresetterState({"START BANK", 42, 1});
    const auto window = ui::encodeWindowState({1, 1.25f});
    bytes.insert(bytes.end(), window.begin(), window.end());
    return bytes;
  }();
  return state;
}

abi::tresult readState(test::Instance& plugin, const Bytes& bytes, size_t maxChunk) {
  return plugin.controller_->setState(streamOf(bytes, maxChunk).get());
}

abi::tresult readComponentState(test::Instance& plugin, const Bytes& bytes, size_t maxChunk) {
  return plugin.controller_->setComponentState(streamOf(bytes, maxChunk).get());
}

Values values(test::Instance& plugin) {
  Values v{};
  for (int32_t id = 0; id < kParamCount; ++id)
    if (isVisibleParamId(id)) v[id] = plugin.controller_->getParamNormalized(static_cast<abi::ParamID>(id));
  return v;
}

Controller& controllerOf(test::Instance& plugin) { return ControllerInspector(plugin.controller_.get()).controller(); }

// A controller that has just read both start states. As with the processors, one of each lives
// for the whole run: the start states set every parameter and both window-side states again.
test::Instance& startedController(int which) {
  static test::Instance plugins[3] = {test::Instance({}, false), test::Instance({}, false),
                                      test::Instance({}, false)};
  test::Instance& plugin = plugins[which];
  require(readState(plugin, startControllerState(), 0) == abi::kResultOk &&
              readComponentState(plugin, startState(), 0) == abi::kResultOk,
          "the start states load");
  return plugin;
}

template <class T>
bool at(const Bytes& bytes, size_t offset, T& value) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return true;
}

// What setComponentState promises for these bytes, read here straight from them: the answer, and
// the values from start on.
abi::tresult expectedComponentRead(const Bytes& bytes, Values& v) {
  int32_t version = 0;
  uint32_t count = 0;
  if (!at(bytes, 0, version) || version < 1 || version > 5 || !at(bytes, 4, count)) return abi::kResultFalse;
  bool seen[kParamCount] = {};
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    double value = 0.0;
    if (!at(bytes, 8 + 12 * i, id) || !at(bytes, 12 + 12 * i, value)) return abi::kResultFalse;
    if (!isVisibleParamId(id) || !(value >= 0.0 && value <= 1.0)) continue;
    v[id] = migrateParamValue(version, static_cast<int32_t>(id), value);
    seen[id] = true;
  }
  for (int32_t id : {followPull, followPocket, listenAccent})
    if (!seen[id]) v[id] = 0.0;
  return abi::kResultOk;
}

void fuzzControllerState(const Bytes& input) {
  test::Instance& whole = startedController(0);
  test::Instance& pieces = startedController(1);
  const Bytes before = test::controllerState(whole.controller_.get());
  const Values valuesBefore = values(whole);

  const abi::tresult result = readState(whole, input, 0);
  require(result == abi::kResultOk || result == abi::kResultFalse, "setState answers ok or false");
  require(readState(pieces, input, 1 + input.size() % 13) == result, "short reads give the same answer");
  const Bytes saved = test::controllerState(whole.controller_.get());
  require(test::controllerState(pieces.controller_.get()) == saved, "short reads load the same state");
  require(values(whole) == valuesBefore, "the controller state sets no parameter");
  if (result != abi::kResultOk) {
    require(saved == before, "a refused controller state changes nothing");
    return;
  }

  const Controller& controller = controllerOf(whole);
  ui::PresetterState presetter;
  require(ui::decodePresetterState(input.data(), input.size(), presetter) && presetter == controller.presetterState(),
          "an accepted state selects what its chunk says");
  // The chunk decoded, so its name length (at 12) is at most 64 and the bytes hold the whole chunk.
  uint32_t nameLength = 0;
  at(input, 12, nameLength);
  const size_t windowAt = ui::kPresetterChunkHeader + nameLength;
  ui::WindowState window;
  ui::decodeWindowState(input.data() + windowAt, input.size() - windowAt, window);
  require(window == controller.windowState(), "the block after the chunk, or the standard layout at 1.0");

  test::Instance& again = startedController(2);
  require(readState(again, saved, 0) == abi::kResultOk, "a saved controller state loads");
  require(test::controllerState(again.controller_.get()) == saved, "a saved controller state saves again the same");
}

void fuzzComponentState(const Bytes& input) {
  test::Instance& whole = startedController(0);
  test::Instance& pieces = startedController(1);
  const Bytes stateBefore = test::controllerState(whole.controller_.get());
  Values expected = values(whole);
  const abi::tresult promised = expectedComponentRead(input, expected);

  const abi::tresult result = readComponentState(whole, input, 0);
  require(result == promised, "setComponentState answers false exactly when the bytes end inside the pairs");
  require(readComponentState(pieces, input, 1 + input.size() % 13) == result, "short reads give the same answer");
  require(values(whole) == expected, "each readable pair applies, the rest keep their values");
  require(values(pieces) == expected, "short reads apply the same pairs");
  require(test::controllerState(whole.controller_.get()) == stateBefore, "the component state leaves the selection");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  fuzzControllerState(input);
  fuzzComponentState(input);
  return 0;
}
