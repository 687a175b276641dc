/*
 * Runs the engine once per host block and passes parameters, takes and display data between the
 * audio thread and the main thread. State loads and edits are posted through pendingParams_ and
 * pendingTake_, and process picks them up at the start of a block. Notes and parameter points then
 * gather in events_, are sorted and go to the engine with the transport; parameter reports and the
 * display snapshot follow. Posted numbers compared with applied or installed ones tell the main
 * thread how far the audio thread has got, which getState and makeParamList depend on. Takes reach
 * the controller as messages, sent from the timer or on a poll.
 */
#include "vst3/Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EventOrder.h"
#include "engine/TakeBlob.h"
#include "vst3/ClassIds.h"
#include "vst3/base/Stream.h"

namespace vessin::vst3 {
namespace {

constexpr uint32_t kContextRequirements = abi::IProcessContextRequirements::kNeedProjectTimeMusic |
                                          abi::IProcessContextRequirements::kNeedBarPositionMusic |
                                          abi::IProcessContextRequirements::kNeedTempo |
                                          abi::IProcessContextRequirements::kNeedTimeSignature |
                                          abi::IProcessContextRequirements::kNeedTransportState;
static_assert(kContextRequirements == 0x4CC);

// Rejects NaN and infinity as well as zero and negative rates; the snapshot interval is computed
// from this rate.
bool validRate(double rate) { return std::isfinite(rate) && rate > 0.0; }

}  // namespace

abi::FUnknown* Processor::createInstance(void*) { return static_cast<abi::IAudioProcessor*>(new Processor); }

// The display block configuration ignores the process setup, so block size and count are the same
// at any sample rate.
Processor::Processor()
    : dataExchange_(this, [](DataExchangeSender::Config& config, const abi::ProcessSetup&) {
        config.blockSize = kDisplayBlockBytes;
        config.numBlocks = kDisplayBlockCount;
        config.alignment = kDisplayBlockAlignment;
        config.userContextId = kDisplayUserContext;
        return true;
      }) {
  // Defaults are stored normalized, as the host and the saved state use them, so a state written
  // before any change holds a value for each parameter.
  for (int32_t id = 0; id < kParamCount; ++id) paramValues_[id].store(paramTable[id].defaultNormalized());
  setControllerClass(kControllerUid);
  setProcessContextRequirements(kContextRequirements);
}

Processor::~Processor() {
  // The timer calls back into this object, so it has to stop before the members it uses are
  // destroyed.
  stopTimer();
  pendingTake_.clear();
  pendingParams_.clear();
}

abi::tresult Processor::initialize(abi::FUnknown* context) {
  return guarded([&]() -> abi::tresult {
    const abi::tresult result = AudioEffect::initialize(context);
    if (result != abi::kResultOk) return result;
    addAudioOutput(u"Output", abi::speaker::kStereo);
    addEventInput(u"Notes", 1);
    return abi::kResultOk;
  });
}

abi::tresult Processor::terminate() {
  stopTimer();
  // A host may terminate without disconnecting: the data exchange closes here too.
  dataExchange_.onDisconnect();
  // Processing has stopped. A take posted but never installed goes into the recorder now, so that
  // the next state written holds the recorder's take rather than the posted bytes of a take that
  // would otherwise never reach it.
  installPostedTake();
  // Dropping an untaken list loses nothing from a saved state: setState has already stored its
  // values in paramValues_.
  pendingParams_.clear();
  pendingTake_.clear();
  return AudioEffect::terminate();
}

abi::tresult Processor::setBusArrangements(abi::SpeakerArrangement* inputs, int32_t numIns,
                                           abi::SpeakerArrangement* outputs, int32_t numOuts) {
  // The one accepted layout is no input and a single stereo output. Any other is refused before
  // the base class sees it, so the current arrangement stays.
  if (numIns != 0 || numOuts != 1 || outputs == nullptr || outputs[0] != abi::speaker::kStereo)
    return abi::kResultFalse;
  return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

abi::tresult Processor::setupProcessing(abi::ProcessSetup& setup) {
  if (!validRate(setup.sampleRate)) return abi::kResultFalse;
  return AudioEffect::setupProcessing(setup);
}

// Half of the engine's latency_, rounded to the nearest sample with halves going up: 129 gives
// 64.5 and is reported as 65.
uint32_t Processor::getLatencySamples() { return static_cast<uint32_t>(std::lround(0.5 * engine_.latency_)); }

uint32_t Processor::getTailSamples() { return abi::kInfiniteTail; }

abi::tresult Processor::setActive(abi::TBool state) {
  return guarded([&]() -> abi::tresult {
    if (state == 0) {
      dataExchange_.onDeactivate();
      return AudioEffect::setActive(0);
    }
    if (!validRate(processSetup_.sampleRate)) return abi::kResultFalse;
    // The take is copied out before prepare and set again afterwards, so that activating at a new
    // sample rate does not depend on what prepare does to the recorder.
    Take kept;
    engine_.recorder_.copyTake(kept);
    if (!engine_.prepare(processSetup_.sampleRate)) return abi::kResultFalse;
    if (kept.valid_ == 1) engine_.recorder_.setTake(kept);
    framesSinceSnapshot_ = 0.0;
    // No state has been sent yet, so the first block's state counts as changed and its snapshot
    // does not wait for the interval.
    lastSnapshotState_ = -1;
    // paramValues_ is the lasting copy. Refilling the engine from it brings in values that were
    // loaded while no blocks were running.
    for (int32_t id = 0; id < kParamCount; ++id)
      engine_.setParameter(static_cast<ParamId>(id), paramTable[id].toPlain(paramValues_[id].load()), false);
    const abi::tresult result = AudioEffect::setActive(1);
    dataExchange_.onActivate(processSetup_);
    return result;
  });
}

// ---------------------------------------------------------------------------------------------
// The audio block.

abi::tresult Processor::process(abi::ProcessData& data) {
  // Posted values go in before the block's own changes are read, so that automation in this block
  // overrides a state loaded just before it.
  drainParams();
  installPostedTake();
  const Transport* transport = readTransport(data.processContext);

  eventCount_ = 0;
  // Notes come before parameter changes and so have first claim on the room in events_ when a
  // block carries more than kMaxBlockEvents.
  collectNotes(data.inputEvents);
  collectParamChanges(data.inputParameterChanges);
  sortEvents();

  const int32_t numSamples = std::max(data.numSamples, 0);
  abi::AudioBusBuffers* out = data.numOutputs >= 1 ? data.outputs : nullptr;
  float* left = nullptr;
  float* right = nullptr;
  if (numSamples > 0 && out != nullptr && out->numChannels >= 2 && data.symbolicSampleSize == abi::kSample32 &&
      out->channelBuffers32 != nullptr) {
    left = out->channelBuffers32[0];
    right = out->channelBuffers32[1];
  }
  if (left != nullptr && right != nullptr) {
    engine_.process(events_, eventCount_, left, right, numSamples, transport);
    out->silenceFlags = 0;
  } else {
    // A block without usable stereo 32-bit buffers, such as a parameter flush with zero samples,
    // still runs the engine for zero frames, so its events and transport are delivered.
    engine_.process(events_, eventCount_, nullptr, nullptr, 0, transport);
  }

  if (engine_.reportIntervals_ == 1) {
    // The flag is cleared as it is read, so one change by the engine is reported in one block
    // only.
    engine_.reportIntervals_ = 0;
    reportParam(data.outputParameterChanges, seqOsc2Interval, engine_.reportedOsc2Interval_);
    reportParam(data.outputParameterChanges, seqOsc3Interval, engine_.reportedOsc3Interval_);
  }
  const uint8_t seqModeReport = engine_.reportSeqMode_;
  engine_.reportSeqMode_ = 0;
  if (seqModeReport == 1) reportParam(data.outputParameterChanges, seqMode, 1.0);

  sendSnapshot(numSamples);
  return abi::kResultOk;
}

void Processor::drainParams() {
  ParamList* list = pendingParams_.take();
  if (list == nullptr) return;
  for (const ParamList::Pair& pair : list->pairs_) {
    if (pair.id_ >= static_cast<uint32_t>(kParamCount)) continue;
    // setState stored this value already, but a block may have written a newer one since. Storing
    // it again keeps the saved value equal to what the engine receives here.
    paramValues_[pair.id_].store(pair.value_, std::memory_order_relaxed);
    engine_.setParameter(static_cast<ParamId>(pair.id_), paramTable[pair.id_].toPlain(pair.value_), false);
  }
  // Published after the whole list is applied: once this equals paramsPosted_, makeParamList stops
  // carrying the old pairs.
  paramsApplied_.store(list->postNumber);
  // Handed back rather than deleted, because the audio thread must not free memory.
  pendingParams_.retire(list);
}

void Processor::installPostedTake() {
  PostedTake* posted = pendingTake_.take();
  if (posted == nullptr) return;
  engine_.recorder_.setTake(posted->take_);
  // Stored after setTake, so that equal numbers let getState read the recorder. If takes 1 and 2
  // are posted between two blocks, only 2 is found here and the number goes from 0 to 2.
  takeInstalled_.store(posted->postNumber);
  pendingTake_.retire(posted);
}

// Null means the host gave no context at all. A context without a usable tempo and position gives
// a default Transport instead, with nothing of the host's values in it.
const Transport* Processor::readTransport(const abi::ProcessContext* context) {
  if (context == nullptr) return nullptr;
  transport_ = Transport{};
  const uint32_t state = context->state;
  const bool musicValid = (state & abi::ProcessContext::kProjectTimeMusicValid) != 0 &&
                          (state & abi::ProcessContext::kTempoValid) != 0 && std::isfinite(context->tempo) &&
                          context->tempo > 0.0 && std::isfinite(context->projectTimeMusic);
  if (!musicValid) return &transport_;
  transport_.playing_ = (state & abi::ProcessContext::kPlaying) != 0 ? 1 : 0;
  transport_.tempo_ = context->tempo;
  transport_.position_ = context->projectTimeMusic;
  // In quarter notes, and 4.0 without a usable time signature. For 6/8 it becomes 6 * 4.0 / 8 =
  // 3.0.
  double barLength = 4.0;
  if ((state & abi::ProcessContext::kTimeSigValid) != 0 && context->timeSigNumerator >= 1 &&
      context->timeSigDenominator >= 1) {
    transport_.numerator_ = context->timeSigNumerator;
    transport_.denominator_ = context->timeSigDenominator;
    barLength = transport_.numerator_ * 4.0 / transport_.denominator_;
  }
  if ((state & abi::ProcessContext::kBarPositionValid) != 0 && std::isfinite(context->barPositionMusic)) {
    transport_.barStart_ = context->barPositionMusic;
  } else {
    // Counts equal bars from position 0: at position 7.5 with bars of 3.0, floor(2.5) * 3.0 gives
    // 6.0. Rounding down also suits a pre-roll: -1.0 with bars of 4.0 starts at -4.0.
    transport_.barStart_ = std::floor(transport_.position_ / barLength) * barLength;
  }
  return &transport_;
}

void Processor::collectNotes(abi::IEventList* events) {
  if (events == nullptr) return;
  const int32_t count = events->getEventCount();
  for (int32_t i = 0; i < count; ++i) {
    abi::Event e{};
    if (events->getEvent(i, e) != abi::kResultOk) continue;
    if (e.type != abi::Event::kNoteOnEvent && e.type != abi::Event::kNoteOffEvent) continue;
    const bool on = e.type == abi::Event::kNoteOnEvent;
    const int16_t pitch = on ? e.noteOn.pitch : e.noteOff.pitch;
    // Pitches outside the MIDI range are skipped for note-on and note-off alike, so no event
    // leaves here with one.
    if (pitch < 0 || pitch > 127) continue;
    if (eventCount_ >= kMaxBlockEvents) continue;
    EngineEvent& out = events_[eventCount_++];
    out = EngineEvent{};
    out.offset_ = e.sampleOffset;
    out.pitch_ = pitch;
    if (on) {
      out.kind_ = EngineEvent::noteOn;
      out.noteId_ = e.noteOn.noteId;
      out.tuningCents_ = std::isfinite(e.noteOn.tuning) ? e.noteOn.tuning : 0.0f;
      out.velocity_ = e.noteOn.velocity;
    } else {
      out.kind_ = EngineEvent::noteOff;
      out.noteId_ = e.noteOff.noteId;
    }
  }
}

void Processor::collectParamChanges(abi::IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32_t queues = changes->getParameterCount();
  for (int32_t q = 0; q < queues; ++q) {
    abi::IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const abi::ParamID id = queue->getParameterId();
    // The id indexes paramValues_ and paramTable below, so an unknown one has to be skipped first.
    if (id >= static_cast<abi::ParamID>(kParamCount)) continue;
    const int32_t points = queue->getPointCount();
    for (int32_t p = 0; p < points; ++p) {
      int32_t offset = 0;
      double value = 0.0;
      if (queue->getPoint(p, offset, value) != abi::kResultOk || !std::isfinite(value)) continue;
      // Clamped before it is stored, so that a saved state keeps it.
      value = std::clamp(value, 0.0, 1.0);
      // Each point overwrites the one before, so the queue's last valid point is the value a saved
      // state gets.
      paramValues_[id].store(value, std::memory_order_relaxed);
      if (eventCount_ >= kMaxBlockEvents) continue;
      EngineEvent& out = events_[eventCount_++];
      out = EngineEvent{};
      out.offset_ = offset;
      out.kind_ = EngineEvent::paramChange;
      out.paramId_ = static_cast<int32_t>(id);
      out.value_ = paramTable[id].toPlain(value);
    }
  }
}

void Processor::sortEvents() { sortEngineEvents(events_, eventCount_, sortScratch_); }

void Processor::reportParam(abi::IParameterChanges* out, int32_t id, double plain) {
  const double normalized = paramTable[id].toNormalized(plain);
  // Stored before the null check, so a value the engine changed by itself is saved even when the
  // host offers no output queue.
  paramValues_[id].store(normalized, std::memory_order_relaxed);
  if (out == nullptr) return;
  int32_t index = 0;
  const abi::ParamID hostId = static_cast<abi::ParamID>(id);
  if (abi::IParamValueQueue* queue = out->addParameterData(hostId, index)) {
    int32_t point = 0;
    queue->addPoint(0, normalized, point);
  }
}

void Processor::sendSnapshot(int32_t numSamples) {
  framesSinceSnapshot_ += numSamples;
  // The status is read in each block to notice a state change. The accents and the follow log are
  // fetched in sendDisplayBlock, once there is a block to fill.
  engine_.recorder_.status(snapshot_.status_, engine_.params_);
  const int32_t state = snapshot_.status_.state_;
  // A changed state is sent at once, an unchanged one about 30 times a second. At 48000 Hz the
  // limit is 1600 frames, so with blocks of 512 the fourth one sends, at 2048.
  if (state == lastSnapshotState_ && framesSinceSnapshot_ < processSetup_.sampleRate / 30.0) return;
  // A failed send leaves the frame count and last state untouched, so the next block tries again.
  if (!sendDisplayBlock()) return;
  framesSinceSnapshot_ = 0.0;
  lastSnapshotState_ = state;
}

bool Processor::sendDisplayBlock() {
  const abi::DataExchangeBlock block = dataExchange_.getCurrentOrNewBlock();
  if (block.data == nullptr) return false;
  if (block.size < kDisplaySnapshotBytes) {
    // A block too small for the snapshot is given back instead of being left open as the current
    // one.
    dataExchange_.discardCurrentBlock();
    return false;
  }
  engine_.recorder_.accents(snapshot_.accents_, engine_.params_);
  engine_.recorder_.followLog(snapshot_.followLog_);
  std::memcpy(block.data, &snapshot_, kDisplaySnapshotBytes);
  return dataExchange_.sendCurrentBlock();
}

// ---------------------------------------------------------------------------------------------
// Component state.

abi::tresult Processor::setState(abi::IBStream* stream) {
  return guarded([&]() -> abi::tresult {
    if (stream == nullptr) return abi::kInvalidArgument;
    StreamReader in(stream);
    int32_t version = 0;
    bool seen[kParamCount] = {};
    std::vector<ParamList::Pair> pairs;
    // The stream is read into locals, so a damaged or short one returns with the parameters and
    // the take as they were.
    const bool read = readStatePairs(in, version, seen, [&](uint32_t id, double value) { pairs.push_back({id, value}); });
    if (!read) return abi::kResultFalse;
    // A listed id that the state lacks is set to 0. Other missing ids keep their current value.
    for (int32_t id : kZeroWhenMissing)
      if (!seen[id]) pairs.push_back({static_cast<uint32_t>(id), 0.0});

    Take take;
    std::vector<uint8_t> bytes;
    // Older versions hold no take. As with a length of 0, the empty take is still posted, so
    // loading such a state replaces the current one.
    if (version >= 3) {
      uint32_t length = 0;
      // The limit is checked before the resize, so a corrupt length cannot ask for a huge buffer.
      if (!in.read(length) || length > kTakeBlobMaxBytes) return abi::kResultFalse;
      if (length > 0) {
        bytes.resize(length);
        if (!in.readBytes(bytes.data(), length) || !readTakeBlob(bytes.data(), length, take)) return abi::kResultFalse;
      }
    }

    // Everything that allocates happens before anything changes.
    std::vector<ParamList::Pair> carried = unappliedPairs_;
    std::unique_ptr<ParamList> list = makeParamList(pairs, carried);
    auto posted = std::make_unique<PostedTake>();
    posted->take_ = std::move(take);

    for (const ParamList::Pair& pair : pairs) paramValues_[pair.id_].store(pair.value_, std::memory_order_relaxed);
    unappliedPairs_.swap(carried);
    // The number is written before the post, since afterwards the list belongs to the audio
    // thread.
    list->postNumber = ++paramsPosted_;
    pendingParams_.post(std::move(list));
    postTake(std::move(posted), std::move(bytes));
    return abi::kResultOk;
  });
}

abi::tresult Processor::getState(abi::IBStream* stream) {
  return guarded([&]() -> abi::tresult {
    if (stream == nullptr) return abi::kInvalidArgument;
    StreamWriter out(stream);
    // Fixed order: version, parameter count, id and value pairs, then the take's length and bytes.
    // setState reads them back in the same sequence.
    bool ok = out.write(kStateVersion) && out.write(int32_t{kParamCount});
    for (int32_t id = 0; ok && id < kParamCount; ++id) ok = out.write(id) && out.write(paramValues_[id].load());
    if (!ok) return abi::kResultFalse;

    std::vector<uint8_t> current;
    const std::vector<uint8_t>* bytes = &takeBlob_;
    // With equal numbers the recorder holds the last posted take or something newer, so its own
    // take is written. With 3 posted and 2 installed it is still behind, and the bytes of take 3
    // are written from takeBlob_.
    if (takeInstalled_.load() == takesPosted_.load()) {
      Take take;
      engine_.recorder_.copyTake(take);
      current = writeTakeBlob(take);
      bytes = &current;
    }
    const auto length = static_cast<int32_t>(bytes->size());
    if (!out.write(length)) return abi::kResultFalse;
    if (length > 0 && !out.writeBytes(bytes->data(), bytes->size())) return abi::kResultFalse;
    return abi::kResultOk;
  });
}

std::unique_ptr<ParamList> Processor::makeParamList(const std::vector<ParamList::Pair>& pairs,
                                                    std::vector<ParamList::Pair>& carried) const {
  // When the audio thread has not taken the last list yet, the new one carries that list's pairs
  // too: the post frees the untaken list, and the ids only it carried must still reach the engine.
  // Carried pairs keep one entry per id (the newest value), so repeated loads stay small.
  if (paramsApplied_.load() == paramsPosted_) carried.clear();
  for (const ParamList::Pair& pair : pairs) {
    auto same = std::find_if(carried.begin(), carried.end(), [&](const ParamList::Pair& c) { return c.id_ == pair.id_; });
    if (same != carried.end()) {
      carried.erase(same);
    }
  }
  carried.insert(carried.end(), pairs.begin(), pairs.end());
  auto list = std::make_unique<ParamList>();
  list->pairs_ = carried;
  return list;
}

// takeBlob_ and takesPosted_ change together on the main thread, so getState finds the bytes that
// belong to the newest number. The number is set before the post, as the audio thread reads it
// from then on.
void Processor::postTake(std::unique_ptr<PostedTake> posted, std::vector<uint8_t> bytes) {
  takeBlob_ = std::move(bytes);
  posted->postNumber = takesPosted_.fetch_add(1) + 1;
  pendingTake_.post(std::move(posted));
}

// ---------------------------------------------------------------------------------------------
// Connection, timer and messages.

abi::tresult Processor::connect(abi::IConnectionPoint* other) {
  return guarded([&]() -> abi::tresult {
    const abi::tresult result = AudioEffect::connect(other);
    if (result != abi::kResultOk) return result;
    IPtr<abi::IRunLoop> loop = findRunLoop(hostContext());
    dataExchange_.onConnect(other, hostContext(), loop.get());
    // Forgets what was sent, so that a newly connected controller gets the take at the next send
    // even if it has not changed.
    sentTakeGeneration_ = ~uint64_t{0};
    // Created before the old timer is stopped: if this throws, the old one keeps running. Stopping
    // it afterwards keeps a repeated connect from leaving two timers active.
    IPtr<Timer> timer = Timer::create(loop.get(), this, kTakeTimerMs);
    stopTimer();
    timer_ = std::move(timer);
    return result;
  });
}

abi::tresult Processor::disconnect(abi::IConnectionPoint* other) {
  // Stopped first, so that no timer call sends a take while the connection is being taken down.
  stopTimer();
  dataExchange_.onDisconnect();
  return AudioEffect::disconnect(other);
}

void Processor::stopTimer() {
  // The timer is moved out of the member before it is stopped, so calling this again does nothing.
  if (IPtr<Timer> timer = std::move(timer_)) timer->stop();
}

void Processor::onTimer(Timer*) {
  // Copies and messages allocate: nothing may escape into the host's run loop.
  guarded([&]() -> abi::tresult {
    sendTakes();
    return abi::kResultOk;
  });
}

void Processor::sendTakes() {
  TakeRecorder& recorder = engine_.recorder_;
  // Read before the copy on purpose. If a take is committed in between, the newer take goes out
  // under the older number, and the next call sees a difference and sends again; the other order
  // could miss it.
  const uint64_t generation = recorder.sequence();
  if (generation != sentTakeGeneration_) {
    Take take;
    recorder.copyTake(take);
    if (sendTake(kMessageTake, take)) sentTakeGeneration_ = generation;
  }
  Take recording;
  if (!recorder.copyRecording(recording)) {
    // Reset when there is no recording, so that the next one is sent even if it starts with the
    // event count last sent.
    sentRecordingCount_ = -1;
  } else if (static_cast<int32_t>(recording.count_) != sentRecordingCount_ && sendTake(kMessageRecording, recording)) {
    sentRecordingCount_ = static_cast<int32_t>(recording.count_);
  }
}

bool Processor::sendTake(const char* id, const Take& take) {
  IPtr<abi::IMessage> message = allocateMessage();
  if (!message) return false;
  message->setMessageID(id);
  abi::IAttributeList* attributes = message->getAttributes();
  if (attributes == nullptr) return false;
  const std::vector<uint8_t> blob = writeTakeBlob(take);
  // An empty vector may return a null data pointer, so an empty take is sent as a valid address
  // with size 0.
  static const uint8_t kNoBytes = 0;
  attributes->setBinary(kAttrTake, blob.empty() ? &kNoBytes : blob.data(), static_cast<uint32_t>(blob.size()));
  attributes->setInt(kAttrGeneration, static_cast<int64_t>(take.generation_));
  // sendTakes records a take as sent only on true, so a message the other side did not accept is
  // repeated later.
  return sendMessage(message.get()) == abi::kResultOk;
}

abi::tresult Processor::notify(abi::IMessage* message) {
  return guarded([&]() -> abi::tresult {
    if (message == nullptr) return abi::kInvalidArgument;
    const char* id = message->getMessageID();
    if (id == nullptr) return AudioEffect::notify(message);
    TakeRecorder& recorder = engine_.recorder_;
    // A command the recorder does not take is answered with the false result, so the sender can
    // tell.
    const auto step = [&](StepCommand code) { return recorder.pushCommand(code) ? abi::kResultOk : abi::kResultFalse; };
    if (std::strcmp(id, kMessageUndo) == 0) {
      // A flag, not a queue: a second request before the first is picked up adds nothing.
      recorder.undoRequest_.store(1);
      return abi::kResultOk;
    }
    if (std::strcmp(id, kMessageStepRest) == 0) return step(stepRest);
    if (std::strcmp(id, kMessageStepTie) == 0) return step(stepTie);
    if (std::strcmp(id, kMessageStepBack) == 0) return step(stepBack);
    if (std::strcmp(id, kMessageEdit) == 0) return readEdit(message);
    if (std::strcmp(id, kMessagePoll) == 0) {
      // The window asks in place of the timers a host without a run loop cannot run: the take
      // messages, then the newest snapshot waiting on the message path. Attributes are not read.
      sendTakes();
      dataExchange_.sendQueuedBlocks();
      return abi::kResultOk;
    }
    return AudioEffect::notify(message);
  });
}

// Keeps the raw bytes beside the decoded take, because getState writes them if the host saves
// before the audio thread has installed the edit. An unreadable message posts nothing.
abi::tresult Processor::readEdit(abi::IMessage* message) {
  auto posted = std::make_unique<PostedTake>();
  std::vector<uint8_t> bytes;
  if (!readTakeAttribute(message, posted->take_, &bytes)) return abi::kResultFalse;
  postTake(std::move(posted), std::move(bytes));
  return abi::kResultOk;
}

}  // namespace vessin::vst3
