/*
 * Holds the edit-side copy of one instance's parameters, takes, display snapshot, presetter
 * selection and window state, and mirrors them into the attached editor. Data from the processor
 * arrives through notify or as data exchange blocks, is checked in local variables, stored in a
 * member and then pushed to editor_ if one is attached. editorAttached replays the stored snapshot
 * and takes, so a window opened late starts from what has already arrived. Changes made in the
 * window return through the callbacks given out by createView, which store the new state and mark
 * the project dirty.
 */
#include "vst3/Controller.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/TakeBlob.h"
#include "params/ParamTable.h"
#include "vst3/Editor.h"
#include "vst3/Protocol.h"
#include "vst3/base/Stream.h"
#include "vst3/base/Strings.h"
#include "vst3/base/Timer.h"

namespace vessin::vst3 {
namespace {

// Each read of the controller state asks for at most this many bytes.
constexpr size_t kGatherStep = 128;

// A host parameter backed by one row of the parameter table.
class VessinParameter final : public Parameter {
 public:
  VessinParameter(const abi::ParameterInfo& info, const ParamInfo& row) : Parameter(info), row_(row) {}

  void toString(abi::ParamValue normalized, abi::char16* string) const override {
    char text[64];
    row_.formatValue(row_.toPlain(normalized), text, sizeof(text));
    // The caller's buffer needs room for 128 characters, the size of a VST3 String128.
    widen(text, string, 128);
  }

  bool fromString(const abi::char16* string, abi::ParamValue& normalized) const override {
    char text[64];
    narrow(string, text, sizeof(text));
    double plain = 0.0;
    // Text that parses to infinity or NaN is refused like text that does not parse, and normalized
    // keeps its old value in both cases.
    if (!row_.parseValue(text, plain) || !std::isfinite(plain)) return false;
    normalized = row_.toNormalized(plain);
    return true;
  }

  abi::ParamValue toPlain(abi::ParamValue normalized) const override { return row_.toPlain(normalized); }
  abi::ParamValue toNormalized(abi::ParamValue plain) const override { return row_.toNormalized(plain); }

 private:
  // This refers to the table's own row, so the table must outlive the parameter. The loop in
  // initialize therefore has to iterate by reference; a row copied there would leave this
  // dangling.
  const ParamInfo& row_;
};

abi::ParameterInfo parameterInfoOf(const ParamInfo& row) {
  abi::ParameterInfo info{};
  info.id = static_cast<abi::ParamID>(row.id_);
  widen(row.name_, info.title, std::size(info.title));
  widen(row.unit_, info.units, std::size(info.units));
  // VST3 counts steps, not values: a stepped row from 0 to 3 has four values and gives 3. Zero
  // marks a continuous parameter.
  info.stepCount = row.stepped() ? static_cast<int32_t>(row.max_ - row.min_) : 0;
  info.defaultNormalizedValue = row.defaultNormalized();
  info.unitId = abi::kRootUnitId;
  info.flags = abi::ParameterInfo::kCanAutomate;
  // A stepped row that has a unit is not flagged as a list, although it still reports its step
  // count.
  if (row.stepped() && row.unit_[0] == '\0') info.flags |= abi::ParameterInfo::kIsList;
  return info;
}

}  // namespace

// The cast chooses one of the interface bases; FUnknown is reachable through several of them, so a
// direct conversion would be ambiguous.
abi::FUnknown* Controller::createInstance(void*) { return static_cast<abi::IEditController*>(new Controller); }

Controller::Controller() : dataExchangeReceiver_(this) {}

Controller::~Controller() = default;

abi::tresult Controller::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  if (answer<abi::IMidiMapping>(this, iid, obj) || answer<abi::IDataExchangeReceiver>(this, iid, obj))
    return abi::kResultOk;
  return EditController::queryInterface(iid, obj);
}

abi::tresult Controller::initialize(abi::FUnknown* context) {
  return guarded([&]() -> abi::tresult {
    const abi::tresult result = EditController::initialize(context);
    if (result != abi::kResultOk) return result;
    for (const ParamInfo& row : paramTable) {
      // Hosts address parameters by row.id_ and not by position, so skipping a hidden row does not
      // shift the ids of those after it.
      if (row.hidden_) continue;
      parameters_.add(std::make_unique<VessinParameter>(parameterInfoOf(row), row));
    }
    return abi::kResultOk;
  });
}

abi::tresult Controller::setComponentState(abi::IBStream* stream) {
  return guarded([&]() -> abi::tresult {
    if (stream == nullptr) return abi::kInvalidArgument;
    StreamReader in(stream);
    int32_t version = 0;
    bool seen[kParamCount] = {};
    // Each pair applies as soon as it is read; those applied before a failed read stay applied.
    if (!readStatePairs(in, version, seen, [&](uint32_t id, double value) { setParamNormalized(id, value); }))
      return abi::kResultFalse;
    // These parameters fall back to 0 when the state does not mention them; without this they
    // would keep the value from before the load. The ids index seen, so they must lie below
    // kParamCount.
    for (int32_t id : kZeroWhenMissing)
      if (!seen[id]) setParamNormalized(static_cast<abi::ParamID>(id), 0.0);
    return abi::kResultOk;
  });
}

abi::tresult Controller::getState(abi::IBStream* stream) {
  return guarded([&]() -> abi::tresult {
    if (stream == nullptr) return abi::kInvalidArgument;
    // The presetter chunk must come first: setState finds the window block by computing where that
    // chunk ends.
    std::vector<uint8_t> bytes = ui::encodePresetterState(presetter_);
    const auto window = ui::encodeWindowState(window_);
    bytes.insert(bytes.end(), window.begin(), window.end());
    return StreamWriter(stream).writeBytes(bytes.data(), bytes.size()) ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult Controller::setState(abi::IBStream* stream) {
  return guarded([&]() -> abi::tresult {
    if (stream == nullptr) return abi::kInvalidArgument;
    StreamReader in(stream);
    std::vector<uint8_t> bytes;
    // A short read does not end the gathering, but a read of zero bytes does. With full reads of
    // 128 bytes the limit of 1024 is reached after eight steps.
    while (bytes.size() < kControllerStateGather) {
      uint8_t chunk[kGatherStep];
      const size_t got = in.readSome(chunk, sizeof(chunk));
      if (got == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ui::PresetterState presetter;
    if (!ui::decodePresetterState(bytes.data(), bytes.size(), presetter)) return abi::kResultFalse;
    uint32_t nameLength = 0;
    loadBytes(bytes.data(), bytes.size(), 12, nameLength);
    ui::WindowState window;
    // The chunk is a fixed header followed by the name, whose length is stored at offset 12. A
    // name of 5 bytes puts the window block 5 bytes after the header.
    const size_t at = ui::kPresetterChunkHeader + nameLength;  // within the bytes: the chunk decoded
    // The result is ignored on purpose of the format: a state that ends with the chunk has 0 bytes
    // left, decoding returns false, and window stays at the standard layout and scale 1.0. Those
    // defaults then replace the current window state.
    ui::decodeWindowState(bytes.data() + at, bytes.size() - at, window);
    presetter_ = presetter;
    window_ = window;
    if (editor_ != nullptr) {
      editor_->setPresetterState(presetter_);
      // The editor answers with the state its window asks for after the change, and that answer is
      // what a later getState saves.
      window_ = editor_->setWindowState(window_);
    }
    return abi::kResultOk;
  });
}

abi::tresult Controller::setParamNormalized(abi::ParamID id, abi::ParamValue value) {
  if (!std::isfinite(value)) return abi::kResultFalse;
  const abi::tresult result = EditController::setParamNormalized(id, value);
  // setComponentState and the window's own edits also pass through here, so an open window hears
  // of them without separate calls.
  if (editor_ != nullptr) editor_->setParam(static_cast<int32_t>(id), getParamNormalized(id));
  return result;
}

abi::IPlugView* Controller::createView(abi::FIDString name) {
  if (name == nullptr || std::strcmp(name, abi::kViewTypeEditor) != 0) return nullptr;
  try {
    // The view receives pointers to presetter_ and window_, not copies, so a view created before
    // setState but attached after it still opens with the loaded values.
    return new Editor(
        this, &presetter_, [this](const ui::PresetterState& state) { presetterChanged(state); }, &window_,
        [this](const ui::WindowState& state) { windowChanged(state); });
  } catch (...) {
    return nullptr;
  }
}

abi::tresult Controller::notify(abi::IMessage* message) {
  return guarded([&]() -> abi::tresult {
    if (message == nullptr) return abi::kInvalidArgument;
    const char* id = message->getMessageID();
    const bool committed = id != nullptr && std::strcmp(id, kMessageTake) == 0;
    const bool recording = id != nullptr && std::strcmp(id, kMessageRecording) == 0;
    if (committed || recording) {
      // A committed take replaces take_ and a recording replaces recording_, but the editor is
      // given both. If reading fails, the old take stays and the editor is not called.
      const abi::tresult result = readTake(message, committed ? take_ : recording_);
      if (result == abi::kResultOk && editor_ != nullptr) editor_->setTakes(take_, recording_);
      return result;
    }
    if (dataExchangeReceiver_.onMessage(message)) return abi::kResultOk;
    return EditController::notify(message);
  });
}

abi::tresult Controller::readTake(abi::IMessage* message, Take& into) {
  // The message is read into a local take so that a failed read leaves the stored one whole.
  Take take;
  if (!readTakeAttribute(message, take, nullptr)) return abi::kResultFalse;
  int64_t generation = 0;
  // VST3 attributes carry signed 64-bit integers, so the unsigned generation is recovered by a
  // cast that keeps its bits. A missing attribute is not an error.
  if (message->getAttributes()->getInt(kAttrGeneration, generation) == abi::kResultOk)
    take.generation_ = static_cast<uint64_t>(generation);
  into = std::move(take);
  return abi::kResultOk;
}

abi::tresult Controller::getMidiControllerAssignment(int32_t busIndex, int16_t, abi::CtrlNumber number,
                                                     abi::ParamID& id) {
  if (busIndex != 0) return abi::kResultFalse;
  if (number == abi::kCtrlModWheel) {
    id = joystickMod;
    return abi::kResultOk;
  }
  if (number == abi::kPitchBend) {
    id = pitchBend;
    return abi::kResultOk;
  }
  return abi::kResultFalse;
}

void Controller::queueOpened(abi::DataExchangeUserContextID, uint32_t, abi::TBool& dispatchOnBackgroundThread) {
  // Zero asks for delivery on the main thread, which matters because the receiving method uses
  // snapshot_ and editor_ without a lock.
  dispatchOnBackgroundThread = 0;
}

void Controller::queueClosed(abi::DataExchangeUserContextID) {}

void Controller::onDataExchangeBlocksReceived(abi::DataExchangeUserContextID userContextID, uint32_t numBlocks,
                                              abi::DataExchangeBlock* blocks, abi::TBool) {
  if (userContextID != kDisplayUserContext || numBlocks < 1 || blocks == nullptr) return;
  // Each snapshot replaces the one before, so just the last block is read: of three blocks,
  // blocks[2]. The test for numBlocks above also keeps this unsigned index from wrapping at zero.
  const abi::DataExchangeBlock& block = blocks[numBlocks - 1];
  if (block.data == nullptr || block.size < kDisplaySnapshotBytes) return;
  const auto* bytes = static_cast<const uint8_t*>(block.data);
  int32_t version = 0;
  uint32_t accentCount = 0;
  uint32_t followCount = 0;
  // The version and both list counts are read at their offsets and checked before the whole block
  // is copied, so a rejected block leaves the previous snapshot in place. A count equal to its
  // capacity is accepted.
  loadBytes(bytes, kDisplaySnapshotBytes, 0, version);
  loadBytes(bytes, kDisplaySnapshotBytes, offsetof(DisplaySnapshot, accents_) + offsetof(AccentList, count_), accentCount);
  loadBytes(bytes, kDisplaySnapshotBytes, offsetof(DisplaySnapshot, followLog_), followCount);
  if (version != kDisplaySnapshotVersion || accentCount > kAccentListCapacity || followCount > kFollowLogCapacity) return;
  std::memcpy(&snapshot_, bytes, kDisplaySnapshotBytes);
  if (editor_ != nullptr) editor_->setDisplaySnapshot(snapshot_.status_, snapshot_.accents_, snapshot_.followLog_);
}

void Controller::editorAttached(EditorLink* editor) {
  editor_ = editor;
  if (editor_ == nullptr) return;
  editor_->setDisplaySnapshot(snapshot_.status_, snapshot_.accents_, snapshot_.followLog_);
  editor_->setTakes(take_, recording_);
}

void Controller::editorRemoved(EditorLink* editor) {
  // A view clears the pointer only if it is still the registered one. When a second view has
  // attached meanwhile, the removal or destruction of the first must not disconnect it.
  if (editor_ == editor) editor_ = nullptr;
}

bool Controller::processorNeedsPolls() const { return !findRunLoop(hostContext()); }

void Controller::pollProcessor() { sendMessageId(kMessagePoll); }

void Controller::presetterChanged(const ui::PresetterState& state) {
  presetter_ = state;
  markDirty();
}

void Controller::windowChanged(const ui::WindowState& state) {
  window_ = state;
  markDirty();
}

void Controller::markDirty() {
  // A host without IComponentHandler2 is not told; the new state is kept all the same.
  if (abi::IComponentHandler2* handler = componentHandler2()) handler->setDirty(1);
}

}  // namespace vessin::vst3
