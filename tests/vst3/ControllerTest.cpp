// The controller seen from a host: its 53 parameters and their value texts, the component state it
// is handed, its own 35-byte state, take messages, display blocks, MIDI mapping, interface queries,
// and what it pushes into an attached editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/TakeBlob.h"
#include "tests/vst3/FakeHost.h"
#include "tests/vst3/Inspect.h"
#include "vst3/abi/View.h"
#include "vst3/base/Strings.h"

namespace vessin::vst3::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Widens byte by byte, which is right for ASCII only. The string returned is null-terminated, so
// its data() can be passed where the interface wants a character pointer.
std::u16string text16(const char* s) {
  std::u16string out;
  for (; *s != '\0'; ++s) out += static_cast<char16_t>(*s);
  return out;
}

// Hands the bytes to the controller as the component's state. The stream lives only for this call,
// so the result has to be judged by the controller's parameters afterwards.
tresult loadComponent(IEditController* c, std::vector<uint8_t> bytes) {
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(std::move(bytes)));
  return c->setComponentState(stream.get());
}

// Loads the controller's own state, which is separate from the component state above. A maxChunk
// of 5 makes the stream hand out at most 5 bytes a read, so the loader must go on reading until it
// has what it needs.
tresult loadController(IEditController* c, std::vector<uint8_t> bytes, size_t maxChunk = 0) {
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(std::move(bytes)));
  stream->maxChunk_ = maxChunk;
  return c->setState(stream.get());
}

// Index and id differ because id 22 is hidden from the host: index 21 is id 21, index 22 is id 23
// and index 52 is id 53. Indexes on both sides of the range are refused.
TEST(Vst3Controller, PublishesTheVisibleParametersInTableOrder) {
  Instance plugin;
  IEditController* c = plugin.controller_.get();
  ASSERT_EQ(c->getParameterCount(), 53);
  ParameterInfo info{};
  for (int32_t i = 0; i < 53; ++i) {
    ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(i < 22 ? i : i + 1));
  }
  EXPECT_EQ(c->getParameterInfo(53, info), kResultFalse);
  EXPECT_EQ(c->getParameterInfo(-1, info), kResultFalse);

  struct Row {
    int32_t index;
    const char* title;
    const char* units;
    int32_t steps;
    double defaultValue;
    int32_t flags;
  };
  // Defaults are normalized: 5.0 / 7.0 is step 5 of 7, and 12.0 / 36.0 is step 12 of 36. Flag 1 is
  // VST3's "can automate" and 8 is "is list", so 9 marks the stepped parameters without a unit,
  // which a host can show as a menu.
  const Row rows[] = {
      {osc1Shape, "Osc 1 Shape", "", 7, 5.0 / 7.0, 9},
      {osc2Interval, "Kbd Osc 2 Interval", "st", 36, 12.0 / 36.0, 1},
      {filterCutoff, "Filter Cutoff", "Hz", 0, 1.0, 1},
      {keyboardMode - 1, "Keyboard Mode", "", 1, 0.0, 9},  // index = id - 1 above the hidden row 22
      {seqLength - 1, "Seq Length", "", 5, 0.0, 9},
      {seqDelaySync - 1, "Seq Delay (Sync)", "beats", 8, 0.0, 1},  // stepped with a unit: 8 steps, no list
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.title);
    ASSERT_EQ(c->getParameterInfo(r.index, info), kResultOk);
    EXPECT_EQ(narrowed(info.title), r.title);
    EXPECT_EQ(narrowed(info.shortTitle), "");
    EXPECT_EQ(narrowed(info.units), r.units);
    EXPECT_EQ(info.unitId, 0);
    EXPECT_EQ(info.flags, r.flags);
    EXPECT_EQ(info.stepCount, r.steps);
    EXPECT_NEAR(info.defaultNormalizedValue, r.defaultValue, 1e-12);
    // A fresh controller reports the default as its current value, before any state is loaded.
    EXPECT_DOUBLE_EQ(c->getParamNormalized(info.id), info.defaultNormalizedValue);
  }
  EXPECT_EQ(c->getParamNormalized(22), 0.0) << "no parameter 22";
}

TEST(Vst3Controller, ValueTextsBothWays) {
  Instance plugin;
  IEditController* c = plugin.controller_.get();
  String128 text{};
  ASSERT_EQ(c->getParamStringByValue(ampAttack, 0.0, text), kResultOk);
  EXPECT_EQ(narrowed(text), "5 ms");
  ASSERT_EQ(c->getParamStringByValue(osc1Shape, 1.0, text), kResultOk);
  EXPECT_EQ(narrowed(text), "Sine");
  // Not every parameter has a value text; the caller must look at the result before using the
  // buffer, which still holds the last text.
  EXPECT_EQ(c->getParamStringByValue(filterKeyTrack, 0.5, text), kResultFalse);

  double normalized = -1.0;
  std::u16string s = text16("250 ms");
  ASSERT_EQ(c->getParamValueByString(ampDecay, s.data(), normalized), kResultOk);
  // The decay scale is logarithmic, starting at 5 ms and spanning a factor of 1000. 250 ms is 50
  // times the start, so it lies at ln 50 / ln 1000, about 0.566.
  EXPECT_NEAR(normalized, std::log(0.25 / 0.005) / std::log(1000.0), 1e-12);
  // "nan" and "inf" are in the list because the standard number parsers accept them as numbers, so
  // a check for "did it parse" is not enough to refuse them.
  for (const char* bad : {"loud", "", "nan", "inf", "-inf ms"}) {
    std::u16string b = text16(bad);
    // Set anew for each text to a value outside 0 to 1, so that any write on a refused text is
    // noticed.
    normalized = -1.0;
    EXPECT_EQ(c->getParamValueByString(ampDecay, b.data(), normalized), kResultFalse) << bad;
    EXPECT_EQ(normalized, -1.0);
  }
  EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(filterCutoff, 1.0), 20000.0);
  EXPECT_DOUBLE_EQ(c->plainParamToNormalized(osc1Shape, 7.0), 1.0);
  EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(200, 0.25), 0.25) << "unknown ids pass through";
}

TEST(Vst3Controller, SetParamNormalizedIgnoresNonFiniteValues) {
  Instance plugin;
  IEditController* c = plugin.controller_.get();
  ASSERT_EQ(c->setParamNormalized(osc1Gain, 0.5), kResultOk);
  EXPECT_EQ(c->setParamNormalized(osc1Gain, kNaN), kResultFalse);
  EXPECT_EQ(c->setParamNormalized(osc1Gain, std::numeric_limits<double>::infinity()), kResultFalse);
  EXPECT_EQ(c->getParamNormalized(osc1Gain), 0.5);
  EXPECT_EQ(c->setParamNormalized(osc1Gain, 3.0), kResultOk);
  EXPECT_EQ(c->getParamNormalized(osc1Gain), 1.0);
  EXPECT_EQ(c->setParamNormalized(22, 0.5), kResultFalse);
  EXPECT_EQ(c->setParamNormalized(54, 0.5), kResultFalse);
}

TEST(Vst3Controller, ReadsTheComponentStatePairByPair) {
  {
    Instance plugin;
    IEditController* c = plugin.controller_.get();
    auto pairs = defaultPairs();
    // In a version 3 state this parameter's stored 0.6 comes out as 0.5: old states are not taken
    // over value for value.
    pairs[seqTiming].second = 0.6;
    ASSERT_EQ(loadComponent(c, makeState(3, pairs)), kResultOk);
    EXPECT_EQ(c->getParamNormalized(seqTiming), 0.5);
  }
  {
    Instance plugin;
    IEditController* c = plugin.controller_.get();
    // Moves the parameters off their defaults first, so that the checks below can tell a reset
    // from a value left alone.
    for (int32_t id : {48, 49, 50, 51, 52, 53}) c->setParamNormalized(id, 0.75);
    const auto all = defaultPairs();
    // Leaves out the pairs from 48 on. A short list still loads, but the absent parameters fall
    // into two groups: 48, 50 and 51 go to 0, while 49, 52 and 53 keep what they had.
    std::vector<std::pair<int32_t, double>> first48(all.begin(), all.begin() + 48);
    ASSERT_EQ(loadComponent(c, makeState(5, first48)), kResultOk);
    for (int32_t id : {48, 50, 51}) EXPECT_EQ(c->getParamNormalized(id), 0.0) << id;
    for (int32_t id : {49, 52, 53}) EXPECT_EQ(c->getParamNormalized(id), 0.75) << id;
  }
  {
    Instance plugin;
    IEditController* c = plugin.controller_.get();
    auto pairs = defaultPairs();
    for (int32_t id = 0; id < 12; ++id) pairs[id].second = 0.25;
    std::vector<uint8_t> bytes = makeState(5, pairs);
    // The header takes 8 bytes and a pair 12 (a 4-byte id and an 8-byte double), so the stream
    // holds ten whole pairs and half of the eleventh.
    bytes.resize(8 + 12 * 10 + 6);  // cut in the middle of pair 10
    EXPECT_EQ(loadComponent(c, bytes), kResultFalse);
    // The load is not undone on failure: pairs apply as they are read, so 0 to 9 hold 0.25
    // although the call reported kResultFalse, and 10 keeps its default.
    for (int32_t id = 0; id < 10; ++id) EXPECT_EQ(c->getParamNormalized(id), 0.25) << id;
    EXPECT_EQ(c->getParamNormalized(10), paramTable[10].defaultNormalized());
  }
  Instance plugin;
  IEditController* c = plugin.controller_.get();
  EXPECT_EQ(c->setComponentState(nullptr), kInvalidArgument);
  // Versions on both sides of the known ones are refused, as is a stream too short to hold even
  // the version number.
  EXPECT_EQ(loadComponent(c, makeState(6, defaultPairs())), kResultFalse);
  EXPECT_EQ(loadComponent(c, makeState(0, defaultPairs())), kResultFalse);
  EXPECT_EQ(loadComponent(c, {5, 0, 0}), kResultFalse);
}

TEST(Vst3Controller, ControllerStateIsThePresetterChunkAndTheWindowBlock) {
  Instance plugin;
  IEditController* c = plugin.controller_.get();
  // A 16-byte header whose last word is the name length 7, then the 7 letters without a
  // terminator, then the 12-byte window block: 16 + 7 + 12 = 35. Hosts store these bytes in
  // projects, so a change here affects saved work.
  const std::vector<uint8_t> expected = {'P', 'R', 'S', '1', 50, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,
                                         'F', 'A', 'C', 'T', 'O', 'R', 'Y', 'W', 'I', 'N', '1', 0, 0,
                                         0, 0, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(controllerState(c), expected);
  EXPECT_EQ(controllerState(c).size(), 35u);
  EXPECT_EQ(c->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(c->setState(nullptr), kInvalidArgument);
  auto failing = IPtr<MemoryStream>::adopt(new MemoryStream);
  // The stream stops taking bytes inside the bank name, and getState must report the short write
  // instead of success.
  failing->writeLimit_ = 20;
  EXPECT_EQ(c->getState(failing.get()), kResultFalse);

  // A chunk without a window block: that selection, the standard layout at scale 1.0.
  ControllerInspector in(c);
  ui::PresetterState mine{"MY BANK", 7, 1};
  std::vector<uint8_t> chunk = ui::encodePresetterState(mine);
  // Gives the window a state other than the default, so that finding the default after the load
  // proves a reset.
  in.controller().windowChanged({1, 1.25f});
  ASSERT_EQ(loadController(c, chunk), kResultOk);
  EXPECT_EQ(in.controller().presetterState(), mine);
  EXPECT_EQ(in.controller().windowState(), ui::WindowState{});

  // With a window block, through a host that hands out 5 bytes a read.
  std::vector<uint8_t> full = chunk;
  const auto window = ui::encodeWindowState({1, 1.5f});
  full.insert(full.end(), window.begin(), window.end());
  ASSERT_EQ(loadController(c, full, 5), kResultOk);
  EXPECT_EQ(in.controller().windowState(), (ui::WindowState{1, 1.5f}));
  EXPECT_EQ(controllerState(c), full);

  // A name length of 65 refuses the whole state and changes nothing.
  std::vector<uint8_t> bad = full;
  bad[12] = 65;
  // With 60 letters added the name really has 67 bytes, enough for the claimed 65. The refusal
  // therefore comes from the length limit and not from a stream that ends early.
  bad.insert(bad.begin() + 16, 60, 'A');
  EXPECT_EQ(loadController(c, bad), kResultFalse);
  EXPECT_EQ(controllerState(c), full);
  // An unreadable window block gives the default window state; the selection still loads.
  std::vector<uint8_t> badWindow = full;
  // The scale 1.5f is stored as 00 00 C0 3F; changing the last byte gives the bits 0x7FC00000, a
  // quiet NaN.
  badWindow[badWindow.size() - 1] = 0x7F;  // scale NaN
  ASSERT_EQ(loadController(c, badWindow), kResultOk);
  EXPECT_EQ(in.controller().windowState(), ui::WindowState{});
}

// The message id picks the destination: "VessinTake" replaces the committed take and
// "VessinRecording" the one in progress, and neither touches the other. A message that cannot be
// used leaves the stored take as it was.
TEST(Vst3Controller, TakeMessages) {
  Instance plugin;
  auto point = IPtr<IConnectionPoint>::query(plugin.controller_.get());
  ControllerInspector in(plugin.controller_.get());
  Take take;
  take.events_ = {{0, 0, TakeEvent::noteOn, 60, 100, 0}, {kTicksPerStep, 0, TakeEvent::noteOff, 60, 0, 0}};
  take.count_ = 2;
  take.endTick_ = kTicksPerStep * 4;
  take.valid_ = 1;
  const std::vector<uint8_t> blob = writeTakeBlob(take);

  auto committed = HostMessage::make("VessinTake");
  committed->attributes().setBinary("take", blob.data(), static_cast<uint32_t>(blob.size()));
  // The generation attribute wins over the one inside the blob, which was written from a take that
  // never set it.
  committed->attributes().setInt("generation", 42);
  ASSERT_EQ(point->notify(committed.get()), kResultOk);
  EXPECT_EQ(in.take().count_, 2u);
  EXPECT_EQ(in.take().generation_, 42u);

  auto recording = HostMessage::make("VessinRecording");
  recording->attributes().setBinary("take", blob.data(), static_cast<uint32_t>(blob.size()));
  ASSERT_EQ(point->notify(recording.get()), kResultOk);
  EXPECT_EQ(in.recording().count_, 2u);
  EXPECT_EQ(in.recording().generation_, 0u) << "no generation attribute: the blob's";

  auto empty = HostMessage::make("VessinTake");
  // A zero-length blob is a valid message meaning "no take": it clears the take but still records
  // the generation. That differs from a message with no "take" attribute at all, which is refused
  // further down.
  empty->attributes().setBinary("take", "", 0);
  empty->attributes().setInt("generation", 43);
  ASSERT_EQ(point->notify(empty.get()), kResultOk);
  EXPECT_EQ(in.take().valid_, 0);
  EXPECT_EQ(in.take().generation_, 43u);

  std::vector<uint8_t> broken = blob;
  broken[4] = 9;  // version 9
  auto bad = HostMessage::make("VessinRecording");
  bad->attributes().setBinary("take", broken.data(), static_cast<uint32_t>(broken.size()));
  EXPECT_EQ(point->notify(bad.get()), kResultFalse);
  EXPECT_EQ(point->notify(HostMessage::make("VessinTake").get()), kResultFalse) << "no take attribute";
  EXPECT_EQ(in.recording().count_, 2u) << "unchanged";
  EXPECT_EQ(point->notify(HostMessage::make("Other").get()), kResultFalse);
  EXPECT_EQ(point->notify(nullptr), kInvalidArgument);
}

// Makes a display block as the processor would send it: the snapshot copied to the front of a
// larger zeroed buffer. The defaults give an acceptable block, so a test spoils one argument at a
// time.
std::vector<uint8_t> snapshotBlock(uint8_t state, uint32_t accents = 0, uint32_t follows = 0, int32_t version = 7) {
  DisplaySnapshot s;
  s.status_.version_ = version;
  s.status_.state_ = state;
  s.accents_.count_ = accents;
  s.followLog_.count_ = static_cast<int32_t>(follows);
  std::vector<uint8_t> bytes(33728, 0);
  std::memcpy(bytes.data(), &s, sizeof(s));
  return bytes;
}

TEST(Vst3Controller, DisplayBlocksAreCheckedAndOnlyTheLastOfABatchIsUsed) {
  Instance plugin;
  auto receiver = IPtr<IDataExchangeReceiver>::query(plugin.controller_.get());
  ControllerInspector in(plugin.controller_.get());
  // Starts at 1 so that the 0 expected below must have been written by queueOpened.
  TBool background = 1;
  receiver->queueOpened(0x564B5253, 33728, background);
  EXPECT_EQ(background, 0) << "delivered on the main thread";
  // The blocks are taken by value because the list holds bare pointers into them, which must stay
  // valid until the receiver returns.
  auto deliver = [&](std::vector<std::vector<uint8_t>> blocks, uint32_t user = 0x564B5253) {
    std::vector<DataExchangeBlock> list;
    for (auto& b : blocks) list.push_back({b.data(), static_cast<uint32_t>(b.size()), 0});
    receiver->onDataExchangeBlocksReceived(user, static_cast<uint32_t>(list.size()), list.data(), 0);
  };
  deliver({snapshotBlock(2), snapshotBlock(4)});
  EXPECT_EQ(in.snapshot().status_.state_, 4);
  // Each block from here on breaks one rule: 33 follow entries where 32 fit, 8193 accents where
  // 8192 fit, another version, another queue's id, too few bytes, and a batch with no blocks. They
  // carry state 1, so accepting any of them would turn the 4 into a 1.
  deliver({snapshotBlock(1, 0, 33)});
  deliver({snapshotBlock(1, 8193)});
  deliver({snapshotBlock(1, 0, 0, 6)});
  deliver({snapshotBlock(1)}, 0x12345678);
  auto small = snapshotBlock(1);
  small.resize(33703);
  deliver({small});
  deliver({});
  EXPECT_EQ(in.snapshot().status_.state_, 4) << "every faulty block was ignored";
  // Counts exactly at both limits are still accepted.
  deliver({snapshotBlock(5, 8192, 32)});
  EXPECT_EQ(in.snapshot().status_.state_, 5);
  receiver->queueClosed(0x564B5253);
}

TEST(Vst3Controller, MidiMappingAndInterfaces) {
  Instance plugin;
  auto mapping = IPtr<IMidiMapping>::query(plugin.controller_.get());
  ASSERT_TRUE(mapping);
  ParamID id = 0;
  // The mapping ignores the channel (3 here, 15 below) but holds for bus 0 only; bus 1 and
  // unmapped controllers get kResultFalse.
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 3, kCtrlModWheel, id), kResultOk);
  EXPECT_EQ(id, static_cast<ParamID>(joystickMod));
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 15, kPitchBend, id), kResultOk);
  EXPECT_EQ(id, static_cast<ParamID>(pitchBend));
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, kCtrlModWheel, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, kAfterTouch, id), kResultFalse);

  IEditController* c = plugin.controller_.get();
  for (const Iid* iid : {&IMidiMapping::iid, &IDataExchangeReceiver::iid, &IEditController::iid,
                         &IEditController2::iid, &IPluginBase::iid, &IConnectionPoint::iid, &FUnknown::iid}) {
    void* obj = nullptr;
    EXPECT_EQ(c->queryInterface(iid->bytes_, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // A successful query adds a reference that the caller owes back. Casting the void pointer to
    // FUnknown works for every interface because they all begin with its three slots.
    static_cast<FUnknown*>(obj)->release();
  }
  // A non-null start value proves that a failed query clears the pointer, so a host that ignores
  // the result does not call through garbage.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(c->queryInterface(IComponent::iid.bytes_, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);

  auto second = IPtr<IEditController2>::query(c);
  EXPECT_EQ(second->setKnobMode(2), kResultOk);
  EXPECT_EQ(second->openHelp(1), kResultFalse);
  EXPECT_EQ(second->openAboutBox(0), kResultFalse);
  IPlugView* view = c->createView("editor");
  ASSERT_NE(view, nullptr);
  // createView hands over a reference, so the caller must release it. The name must match exactly:
  // "Editor" gives null.
  view->release();
  EXPECT_EQ(c->createView("Editor"), nullptr);
  EXPECT_EQ(c->createView(nullptr), nullptr);
}

// Records what the controller pushes into an attached editor.
struct FakeEditor final : EditorLink {
  void setParam(int32_t id, double normalized) override { params_.emplace_back(id, normalized); }
  void setTakes(const Take& committed, const Take& recording) override {
    ++takes_;
    committed_ = committed.count_;
    recording_ = recording.count_;
  }
  void setDisplaySnapshot(const TakeStatus& status, const AccentList&, const FollowLog&) override {
    ++snapshots_;
    state_ = status.state_;
  }
  void setPresetterState(const ui::PresetterState& s) override { presetter_ = s; }
  // Returns the state unchanged, as a window would that can take on whatever it is given.
  ui::WindowState setWindowState(const ui::WindowState& s) override {
    window_ = s;
    return s;
  }
  std::vector<std::pair<int32_t, double>> params_;
  int takes_ = 0, snapshots_ = 0;
  uint32_t committed_ = 0, recording_ = 0;
  // -1 stands for "no snapshot received yet".
  int state_ = -1;
  ui::PresetterState presetter_;
  ui::WindowState window_;
};

TEST(Vst3Controller, PushesIntoTheAttachedEditorUntilItGoes) {
  Instance plugin;
  ControllerInspector in(plugin.controller_.get());
  Controller& c = in.controller();
  FakeEditor editor;
  c.editorAttached(&editor);
  // Attaching pushes the current snapshot and takes at once, so a newly opened editor does not
  // wait for the next change.
  EXPECT_EQ(editor.snapshots_, 1);
  EXPECT_EQ(editor.takes_, 1);
  c.setParamNormalized(osc1Gain, 0.25);
  // A refused id is still echoed to the editor with the value the controller reads back, 0.0, and
  // not the 0.5 that was asked for.
  c.setParamNormalized(22, 0.5);
  EXPECT_EQ(editor.params_, (std::vector<std::pair<int32_t, double>>{{osc1Gain, 0.25}, {22, 0.0}}));
  std::vector<uint8_t> state = ui::encodePresetterState({"DRUMS", 3, 0});
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(state));
  ASSERT_EQ(c.setState(stream.get()), kResultOk);
  EXPECT_EQ(editor.presetter_.bank_, "DRUMS");

  // The editor's callbacks keep the state and mark the project dirty.
  c.presetterChanged({"KEYS", 9, 1});
  c.windowChanged({1, 1.0f});
  // One count for each callback. The setState above added none: loading a project must not mark it
  // as changed.
  EXPECT_EQ(plugin.handler_->dirty_, 2);
  EXPECT_EQ(c.presetterState().bank_, "KEYS");

  // The view goes away without removed: nothing is pushed any more.
  c.editorDestroyed(&editor);
  c.setParamNormalized(osc1Gain, 0.5);
  EXPECT_EQ(editor.params_.size(), 2u);
  FakeEditor other;
  c.editorAttached(&other);
  c.editorRemoved(&editor);  // not the attached one: stays attached
  c.setParamNormalized(osc2Gain, 0.5);
  EXPECT_EQ(other.params_.size(), 1u);
  // Detaches before the local editor is destroyed; the controller belongs to plugin, which is
  // destroyed later and would otherwise keep a dangling pointer.
  c.editorRemoved(&other);
}

}  // namespace
}  // namespace vessin::vst3::test
