// libFuzzer target: what crosses between the VST3 processor and controller through the host, on
// arbitrary bytes, the first of which picks the path (Vst3MessagesInput.h): the take and recording
// messages to the controller, an edited take to the processor, a display-data block handed to the
// controller's receiver or carried by the data exchange's message, or a poll of the processor.
// A refused take leaves both of the controller's takes (or the processor's saved state and its
// posted takes) as they were; an accepted take, written as a blob, reads and writes again to the same
// bytes, and the processor's saved state shows it as posted and then installed. A display block
// becomes the controller's snapshot exactly when its checks pass, and is ignored otherwise. A poll
// answers ok, changes no saved byte and leaves the controller holding the processor's take. An
// attached editor stand-in takes every take and snapshot the controller pushes through the window's
// status texts, play-position clock and live-view builders, and draws the ring and the step roll,
// as the window would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/DisplaySnapshot.h"
#include "tests/fuzz/Vst3MessagesInput.h"
#include "tests/fuzz/Vst3StateRig.h"
#include "tests/vst3/Inspect.h"
#include "ui/canvas/Resources.h"
#include "ui/window/LiveViewBuilder.h"
#include "ui/window/PlayheadClock.h"
#include "ui/window/TakeStatusTexts.h"
#include "vst3/EditorLink.h"
#include "vst3/Protocol.h"

namespace {

using namespace vessin;
using namespace vessin::vst3;
using namespace vessin::fuzz;


// Shows what the controller pushes the way the window's live displays use it.
class ShowingEditor final : public EditorLink {
 public:
  ShowingEditor() { canvas_.setScale(0.5f); }
  void setParam(int32_t, double) override {}
  void setTakes(const Take& committed, const Take& recording) override {
    committed_ = committed;
    recording_ = recording;
    if (showing_) show();
  }
  void setDisplaySnapshot(const TakeStatus& status, const AccentList& accents, const FollowLog& log) override {
    snapshot_.status_ = status;
    snapshot_.accents_ = accents;
    snapshot_.followLog_ = log;
    if (showing_) show();
  }
  void setPresetterState(const ui::PresetterState&) override {}
  ui::WindowState setWindowState(const ui::WindowState& state) override { return state; }

  /// False while the start takes and snapshot arrive: they are the same for every input.
  bool showing_ = false;

 private:
  void show() {
    const TakeStatus& status = snapshot_.status_;
    for (int32_t rows : {6, 4}) ui::composeTakeStatus(status, rows);
    ui::PlayheadClock clock;
    clock.update(0.0, status);
    clock.advance(0.05);
    clock.advance(1.0);
    ui::LiveView ring = ui::buildRingView(status, committed_, recording_, &snapshot_.accents_);
    ui::addFollowMarks(ring, status, snapshot_.followLog_, committed_);
    ui::LiveView roll = ui::buildRollView(status, committed_, recording_, 16, 13, -1);
    ui::rollPageText(roll.firstStep_, roll.columns_, roll.totalSteps_);
    ui::noteName(roll.lowNote_);
    ui::noteName(roll.lowNote_ + roll.rows_ - 1);
    // The ring and the roll drawn on a small panel of their own.
    panel_.liveView_ = std::move(ring);
    panel_.drawRing(canvas_);
    panel_.liveView_ = std::move(roll);
    panel_.drawRing(canvas_);
  }

  ui::Panel panel_{"panel 120 120\nsequence 60 60 50 0 0 0 0 4 4 112 112\n", ui::embeddedFonts()};
  ui::Canvas canvas_{60, 60};

  Take committed_, recording_;
  DisplaySnapshot snapshot_;
};

IPtr<test::HostMessage> takeMessageOf(const char* id, const Bytes* take, std::optional<int64_t> generation) {
  IPtr<test::HostMessage> message = test::HostMessage::make(id);
  if (take != nullptr) message->attributes().setBinary(kAttrTake, take->data(), static_cast<uint32_t>(take->size()));
  if (generation) message->attributes().setInt(kAttrGeneration, *generation);
  return message;
}

Bytes blockOf(const DisplaySnapshot& snapshot) {
  Bytes block(kDisplayBlockBytes, 0);
  std::memcpy(block.data(), &snapshot, sizeof snapshot);
  return block;
}

void deliver(Controller& controller, const Bytes& block, uint32_t userContext) {
  abi::DataExchangeBlock b{const_cast<uint8_t*>(block.data()), static_cast<uint32_t>(block.size()), 0};
  controller.onDataExchangeBlocksReceived(userContext, 1, &b, 0);
}

// The takes and the snapshot every controller holds before the fuzzed input arrives.
struct ControllerStart {
  Bytes take = writeTakeBlob(statetest::takeWithEveryFieldSet());
  Bytes recording = [] {
    Take t = statetest::takeWithEveryFieldSet();
    t.count_ = 3;
    t.events_.resize(3);
    return writeTakeBlob(t);
  }();
  Bytes block = [] {
    DisplaySnapshot s;
    s.status_.state_ = static_cast<uint8_t>(TakeState::playing);
    s.status_.takeValid_ = 1;
    s.status_.noteCount_ = 2;
    s.status_.eventCount_ = 5;
    s.status_.takeLengthSteps_ = s.status_.loopLengthSteps_ = 32.0;
    s.status_.playPositionSteps_ = 3.5;
    s.status_.secondsPerStep_ = 0.125;
    s.status_.stepsPerBar_ = 16.0;
    s.status_.stepsPerBeat_ = 4.0;
    s.status_.followStatus_ = 2;
    s.accents_.count_ = 5;
    for (uint32_t i = 0; i < 5; ++i) s.accents_.accents_[i] = 0.25f * static_cast<float>(i) - 0.5f;
    s.followLog_.count_ = 1;
    s.followLog_.playPosition_ = 3.5 * kTicksPerStep;
    s.followLog_.entries_[0] = {3.0 * kTicksPerStep, 3.0 * kTicksPerStep, 60, 1, {}};
    return blockOf(s);
  }();
};

// A controller with the start takes and snapshot and the editor stand-in attached. One lives for
// the whole run: the start messages and block replace everything an earlier input could have set.
Controller& startedController() {
  static const ControllerStart start;
  static test::Instance plugin({}, false);
  static ShowingEditor editor;
  Controller& controller = ControllerInspector(plugin.controller_.get()).controller();
  editor.showing_ = false;
  controller.editorAttached(&editor);
  require(controller.notify(takeMessageOf(kMessageTake, &start.take, 5).get()) == abi::kResultOk &&
              controller.notify(takeMessageOf(kMessageRecording, &start.recording, 6).get()) == abi::kResultOk,
          "the start takes are taken");
  deliver(controller, start.block, kDisplayUserContext);
  editor.showing_ = true;
  return controller;
}

Bytes snapshotBytes(Controller& controller) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ControllerInspector(&controller).snapshot());
  return {b, b + kDisplaySnapshotBytes};
}

void fuzzTake(bool committed, const Bytes* payload, std::optional<int64_t> generation) {
  Controller& controller = startedController();
  ControllerInspector in(&controller);
  const Take takeBefore = in.take(), recordingBefore = in.recording();
  const Bytes snapshotBefore = snapshotBytes(controller);

  const abi::tresult result =
      controller.notify(takeMessageOf(committed ? kMessageTake : kMessageRecording, payload, generation).get());
  require(snapshotBytes(controller) == snapshotBefore, "a take message leaves the snapshot");
  const Take& other = committed ? in.recording() : in.take();
  require(sameTake(other, committed ? recordingBefore : takeBefore), "a take message leaves the other take");
  if (result != abi::kResultOk) {
    require(result == abi::kResultFalse, "a take message answers ok or false");
    const Take& mine = committed ? in.take() : in.recording();
    require(sameTake(mine, committed ? takeBefore : recordingBefore), "a refused take changes nothing");
    return;
  }
  require(payload != nullptr, "a take message without its take is refused");
  const Take& received = committed ? in.take() : in.recording();
  require(received.generation_ == static_cast<uint64_t>(generation.value_or(0)),
          "the take carries the message's generation, else the blob's 0");
  const Bytes blob = writeTakeBlob(received);
  Take again;
  if (!blob.empty()) require(readTakeBlob(blob.data(), blob.size(), again), "a received take writes a readable blob");
  again.generation_ = received.generation_;
  require(received.valid_ == 1 ? sameTake(again, received) : blob.empty(), "a received take reads back whole");
  require(writeTakeBlob(again) == blob, "a received take writes again to the same bytes");
}

void fuzzEdit(const Bytes* payload) {
  test::Instance& plugin = started(0);
  const Bytes before = save(plugin);
  const uint64_t postedBefore = ProcessorInspector(plugin.processor_.get()).takesPosted();
  auto processor = IPtr<abi::IConnectionPoint>::query(plugin.component_.get());
  const abi::tresult result = processor->notify(takeMessageOf(kMessageEdit, payload, std::nullopt).get());
  if (result != abi::kResultOk) {
    require(result == abi::kResultFalse, "an edit answers ok or false");
    require(save(plugin) == before, "a refused edit changes no saved byte");
    require(ProcessorInspector(plugin.processor_.get()).takesPosted() == postedBefore, "a refused edit posts nothing");
    return;
  }
  require(payload != nullptr, "an edit without its take is refused");
  // Installing the take needs a processor of its own: a fresh one takes the same state and edit.
  test::Instance fresh({}, false);
  require(load(fresh, startState()) == abi::kResultOk &&
              IPtr<abi::IConnectionPoint>::query(fresh.component_.get())
                      ->notify(takeMessageOf(kMessageEdit, payload, std::nullopt).get()) == abi::kResultOk,
          "the edit is taken by a fresh processor too");
  require(save(fresh) == save(plugin), "a fresh processor saves the same state");
  checkPostedTake(fresh, *payload);
}

// The controller's checks on a block: the right user context, the snapshot's size, version 7, at
// most 8192 accents and at most 32 follow-log entries.
bool blockPasses(const Bytes& block, bool rightContext) {
  if (!rightContext || block.size() < kDisplaySnapshotBytes) return false;
  int32_t version = 0;
  uint32_t accents = 0, follow = 0;
  std::memcpy(&version, block.data(), 4);
  std::memcpy(&accents, block.data() + 144, 4);
  std::memcpy(&follow, block.data() + 32920, 4);
  return version == kDisplaySnapshotVersion && accents <= kAccentListCapacity && follow <= kFollowLogCapacity;
}

void fuzzDisplay(const Bytes& block, bool throughMessage, bool rightContext) {
  Controller& controller = startedController();
  ControllerInspector in(&controller);
  const Take takeBefore = in.take(), recordingBefore = in.recording();
  const Bytes before = snapshotBytes(controller);
  const uint32_t context = rightContext ? kDisplayUserContext : kDisplayUserContext ^ 1;
  if (throughMessage) {
    IPtr<test::HostMessage> message = test::HostMessage::make(kMessageDataExchange);
    message->attributes().setBinary(kAttrData, block.data(), static_cast<uint32_t>(block.size()));
    message->attributes().setInt(kAttrUserContextId, context);
    require(controller.notify(message.get()) == abi::kResultOk, "the data exchange's message is taken");
  } else {
    deliver(controller, block, context);
  }
  const Bytes expected = blockPasses(block, rightContext) ? Bytes(block.begin(), block.begin() + kDisplaySnapshotBytes)
                                                          : before;
  require(snapshotBytes(controller) == expected, "a block is the snapshot exactly when its checks pass");
  require(sameTake(in.take(), takeBefore) && sameTake(in.recording(), recordingBefore),
          "a block leaves both takes");
}

void fuzzPoll(const Bytes& payload) {
  static test::Instance plugin;  // connected through the fake host's proxies, with a run loop
  const Bytes before = save(plugin);
  IPtr<abi::IConnectionPoint> processor = IPtr<abi::IConnectionPoint>::query(plugin.component_.get());
  require(processor->notify(takeMessageOf(kMessagePoll, &payload, std::nullopt).get()) == abi::kResultOk,
          "a poll answers ok");
  require(save(plugin) == before, "a poll changes no saved byte");
  Take committed;
  ProcessorInspector(plugin.processor_.get()).engine().recorder_.copyTake(committed);
  require(writeTakeBlob(ControllerInspector(plugin.controller_.get()).take()) == writeTakeBlob(committed),
          "after a poll the controller holds the processor's take");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  size_t at = 1;
  std::optional<int64_t> generation;
  const auto path = static_cast<MessagePath>((selector & 0x3F) % pathCount);
  if ((path == takeMessage || path == recordingMessage) && (selector & kWithGeneration) != 0 && size >= 9) {
    int64_t g = 0;
    std::memcpy(&g, data + 1, 8);
    generation = g;
    at = 9;
  }
  const Bytes payload(data + at, data + size);
  const bool option = (selector & kOption) != 0;
  switch (path) {
    case takeMessage:
    case recordingMessage:
      fuzzTake(path == takeMessage, option ? nullptr : &payload, generation);
      break;
    case editMessage:
      fuzzEdit(option ? nullptr : &payload);
      break;
    case displayBlock:
    case displayMessage:
      fuzzDisplay(payload, path == displayMessage, !option);
      break;
    case pollMessage:
    case pathCount:
      fuzzPoll(payload);
      break;
  }
  return 0;
}
