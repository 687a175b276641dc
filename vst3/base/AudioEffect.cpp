/*
 * Answers the host's calls on the processor side from four bus lists, a stored process setup and a
 * few flags. A derived class fills two of the lists through addAudioOutput and addEventInput; bus
 * information, activation and arrangements are then looked up by media type, direction and index.
 * terminate empties the lists, so a later initialize needs its buses added again. process answers
 * not implemented until a derived class overrides it.
 */
#include "vst3/base/AudioEffect.h"

#include <algorithm>
#include <bit>

namespace vessin::vst3 {

// A mask with two bits set, such as 0b11, gives 2, and an empty mask gives 0.
int32_t channelCountOf(abi::SpeakerArrangement arrangement) { return std::popcount(arrangement); }

AudioEffect::AudioEffect() {
  processSetup_.processMode = abi::kRealtime;
  processSetup_.symbolicSampleSize = abi::kSample32;
  processSetup_.maxSamplesPerBlock = 1024;
  processSetup_.sampleRate = 44100.0;
}

abi::tresult AudioEffect::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  // FUnknown is a base of several interfaces here, so the cast to it has to name one way, through
  // IComponent. Taking the same way each time gives callers one stable FUnknown pointer, by which
  // they can tell whether two interfaces belong to the same object.
  if (answer<abi::IAudioProcessor>(this, iid, obj) || answer<abi::IProcessContextRequirements>(this, iid, obj) ||
      answer<abi::IComponent>(this, iid, obj) || answer<abi::IPluginBase, abi::IComponent>(this, iid, obj) ||
      answer<abi::IConnectionPoint>(this, iid, obj) || answer<abi::FUnknown, abi::IComponent>(this, iid, obj))
    return abi::kResultOk;
  return noInterface(obj);
}

abi::tresult AudioEffect::initialize(abi::FUnknown* context) { return initializeBase(context); }

abi::tresult AudioEffect::terminate() {
  audioInputs_.clear();
  audioOutputs_.clear();
  eventInputs_.clear();
  eventOutputs_.clear();
  return terminateBase();
}

void AudioEffect::setControllerClass(const abi::Iid& cid) {
  controllerClass_ = cid;
  hasControllerClass_ = true;
}

abi::tresult AudioEffect::getControllerClassId(char* classId) {
  if (!hasControllerClass_ || classId == nullptr) return abi::kResultFalse;
  // Copies 16 raw bytes without a terminator, so classId needs room for exactly that many and is
  // not a C string.
  std::copy_n(controllerClass_.bytes_, 16, classId);
  return abi::kResultOk;
}

abi::tresult AudioEffect::setIoMode(abi::IoMode) { return abi::kNotImplemented; }

// Does no checking: whatever is not kAudio counts as event and whatever is not kInput as output.
// Values from the host must be tested first, as busAt and getBusCount do.
std::vector<Bus>& AudioEffect::buses(abi::MediaType type, abi::BusDirection dir) {
  if (type == abi::kAudio) return dir == abi::kInput ? audioInputs_ : audioOutputs_;
  return dir == abi::kInput ? eventInputs_ : eventOutputs_;
}

// Null for an unknown type or direction and for an index outside the list, so host values can be
// passed straight in. The pointer leads into the vector and is invalid once a bus is added to that
// list or terminate clears it.
Bus* AudioEffect::busAt(abi::MediaType type, abi::BusDirection dir, int32_t index) {
  if ((type != abi::kAudio && type != abi::kEvent) || (dir != abi::kInput && dir != abi::kOutput)) return nullptr;
  std::vector<Bus>& list = buses(type, dir);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index)];
}

int32_t AudioEffect::getBusCount(abi::MediaType type, abi::BusDirection dir) {
  if ((type != abi::kAudio && type != abi::kEvent) || (dir != abi::kInput && dir != abi::kOutput)) return 0;
  return static_cast<int32_t>(buses(type, dir).size());
}

abi::tresult AudioEffect::getBusInfo(abi::MediaType type, abi::BusDirection dir, int32_t index, abi::BusInfo& info) {
  const Bus* bus = busAt(type, dir, index);
  if (bus == nullptr) return abi::kInvalidArgument;
  info = {};
  info.mediaType = bus->mediaType_;
  info.direction = bus->direction_;
  // Audio channels are counted from the arrangement because setBusArrangements changes that and
  // leaves channelCount_ alone. A stereo bus given a one-speaker mask reports 1 here while its
  // channelCount_ is still 2.
  info.channelCount = bus->mediaType_ == abi::kAudio ? channelCountOf(bus->arrangement_) : bus->channelCount_;
  // A name too long for the array is cut so that the last element, zeroed by info = {}, stays as
  // the terminator.
  const size_t n = std::min(bus->name_.size(), std::size(info.name) - 1);
  std::copy_n(bus->name_.data(), n, info.name);
  info.busType = bus->busType_;
  info.flags = bus->flags_;
  return abi::kResultOk;
}

abi::tresult AudioEffect::getRoutingInfo(abi::RoutingInfo&, abi::RoutingInfo&) { return abi::kNotImplemented; }

abi::tresult AudioEffect::activateBus(abi::MediaType type, abi::BusDirection dir, int32_t index, abi::TBool state) {
  Bus* bus = busAt(type, dir, index);
  if (bus == nullptr) return abi::kInvalidArgument;
  bus->active_ = state != 0;
  return abi::kResultOk;
}

abi::tresult AudioEffect::setActive(abi::TBool) { return abi::kResultOk; }
abi::tresult AudioEffect::setState(abi::IBStream*) { return abi::kNotImplemented; }
abi::tresult AudioEffect::getState(abi::IBStream*) { return abi::kNotImplemented; }

// busType_ and flags_ keep the defaults of Bus, so the bus is a main one that is flagged active by
// default.
void AudioEffect::addAudioOutput(const char16_t* name, abi::SpeakerArrangement arrangement) {
  Bus bus;
  bus.name_ = name;
  bus.mediaType_ = abi::kAudio;
  bus.direction_ = abi::kOutput;
  bus.arrangement_ = arrangement;
  bus.channelCount_ = channelCountOf(arrangement);
  audioOutputs_.push_back(bus);
}

void AudioEffect::addEventInput(const char16_t* name, int32_t channels) {
  Bus bus;
  bus.name_ = name;
  bus.mediaType_ = abi::kEvent;
  bus.direction_ = abi::kInput;
  bus.arrangement_ = 0;
  bus.channelCount_ = channels;
  eventInputs_.push_back(bus);
}

abi::tresult AudioEffect::setBusArrangements(abi::SpeakerArrangement* inputs, int32_t numIns,
                                             abi::SpeakerArrangement* outputs, int32_t numOuts) {
  // Negative counts are refused before the casts below, which would turn -1 into a huge size.
  // Every check comes before the first write, so a refused call leaves all arrangements as they
  // were: with one output and no inputs, numIns 1 is refused and the output is not touched.
  if (numIns < 0 || numOuts < 0) return abi::kInvalidArgument;
  if (static_cast<size_t>(numIns) > audioInputs_.size() || static_cast<size_t>(numOuts) > audioOutputs_.size())
    return abi::kResultFalse;
  if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return abi::kInvalidArgument;
  // Buses beyond the given counts keep their arrangement.
  for (int32_t i = 0; i < numIns; ++i) audioInputs_[static_cast<size_t>(i)].arrangement_ = inputs[i];
  for (int32_t i = 0; i < numOuts; ++i) audioOutputs_[static_cast<size_t>(i)].arrangement_ = outputs[i];
  return abi::kResultOk;
}

abi::tresult AudioEffect::getBusArrangement(abi::BusDirection dir, int32_t index, abi::SpeakerArrangement& arr) {
  const Bus* bus = busAt(abi::kAudio, dir, index);
  if (bus == nullptr) return abi::kResultFalse;
  arr = bus->arrangement_;
  return abi::kResultOk;
}

abi::tresult AudioEffect::canProcessSampleSize(int32_t symbolicSampleSize) {
  return symbolicSampleSize == abi::kSample32 ? abi::kResultTrue : abi::kResultFalse;
}

uint32_t AudioEffect::getLatencySamples() { return 0; }

abi::tresult AudioEffect::setupProcessing(abi::ProcessSetup& setup) {
  // A refused setup leaves the previous one in force.
  if (canProcessSampleSize(setup.symbolicSampleSize) != abi::kResultTrue) return abi::kResultFalse;
  processSetup_ = setup;
  return abi::kResultOk;
}

abi::tresult AudioEffect::setProcessing(abi::TBool) { return abi::kNotImplemented; }
abi::tresult AudioEffect::process(abi::ProcessData&) { return abi::kNotImplemented; }
uint32_t AudioEffect::getTailSamples() { return abi::kNoTail; }
uint32_t AudioEffect::getProcessContextRequirements() { return contextRequirements_; }

}  // namespace vessin::vst3
