/*
 * Plays the host side of VST3 in memory, so that tests can drive a plug-in and inspect what it
 * did. An Instance creates processor and controller from the plug-in factory, initializes both
 * with a FakeHostApp and joins them through two proxies that record the messages passing through.
 * A Block then gathers buffers, events and parameter changes into the ProcessData of one process
 * call. Recorded ids, logs and counters show what happened, while switches such as refuseLocks_,
 * failIndex_ and maxChunk_ make calls fail or fall short on demand. Activation comes before
 * running blocks, and teardown undoes the setup in reverse.
 */
#include "tests/vst3/FakeHost.h"

#include <algorithm>
#include <cstring>

#include "params/ParamTable.h"
#include "vst3/ClassIds.h"

namespace vessin::vst3::test {

// ---- attributes and messages ---------------------------------------------------------------

tresult HostAttributes::queryInterface(const char* iid, void** obj) {
  if (answer<IAttributeList>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// An id holds one value of one type. Setting it again replaces the old value even if that had
// another type, after which the getter for the old type returns kResultFalse.
tresult HostAttributes::setInt(AttrID id, int64_t value) {
  values_[id] = value;
  return kResultOk;
}
// A missing id and a value of another type fail alike and leave the output untouched. Integers and
// floats are not converted into each other.
tresult HostAttributes::getInt(AttrID id, int64_t& value) {
  auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<int64_t>(it->second)) return kResultFalse;
  value = std::get<int64_t>(it->second);
  return kResultOk;
}
tresult HostAttributes::setFloat(AttrID id, double value) {
  values_[id] = value;
  return kResultOk;
}
tresult HostAttributes::getFloat(AttrID id, double& value) {
  auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<double>(it->second)) return kResultFalse;
  value = std::get<double>(it->second);
  return kResultOk;
}
// A null string is stored as an empty one, so a later getString succeeds and yields just the
// terminator.
tresult HostAttributes::setString(AttrID id, const char16* string) {
  values_[id] = std::u16string(string != nullptr ? string : u"");
  return kResultOk;
}
// The size counts bytes, not characters, and must leave room for at least the terminator. A longer
// string is cut and still reported as kResultOk: 8 bytes hold 4 units, so at most 3 characters are
// copied plus the zero.
tresult HostAttributes::getString(AttrID id, char16* string, uint32_t sizeInBytes) {
  auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second) || sizeInBytes < 2) return kResultFalse;
  const std::u16string& s = std::get<std::u16string>(it->second);
  // The subtraction cannot wrap below zero, because sizes under 2 were turned away above.
  const size_t n = std::min<size_t>(s.size(), sizeInBytes / 2 - 1);
  std::copy_n(s.data(), n, string);
  string[n] = 0;
  return kResultOk;
}
// The bytes are copied, so the caller may reuse its buffer once this returns.
tresult HostAttributes::setBinary(AttrID id, const void* data, uint32_t sizeInBytes) {
  const auto* b = static_cast<const uint8_t*>(data);
  values_[id] = std::vector<uint8_t>(b, b + sizeInBytes);
  return kResultOk;
}
// Hands out a pointer into the stored vector rather than a copy. It stays valid until the
// attribute is set again or this object goes away.
tresult HostAttributes::getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes) {
  auto it = values_.find(id);
  if (it == values_.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second)) return kResultFalse;
  const auto& v = std::get<std::vector<uint8_t>>(it->second);
  data = v.data();
  sizeInBytes = static_cast<uint32_t>(v.size());
  return kResultOk;
}

HostMessage::HostMessage() : attributes_(IPtr<IAttributeList>::adopt(new HostAttributes)) {}

tresult HostMessage::queryInterface(const char* iid, void** obj) {
  if (answer<IMessage>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// id_ is empty for a null id as well as for an empty one; hasId_ keeps the two cases apart.
void HostMessage::setMessageID(FIDString id) {
  hasId_ = id != nullptr;
  id_ = id != nullptr ? id : "";
}
IPtr<HostMessage> HostMessage::make(const char* id) {
  IPtr<HostMessage> m = IPtr<HostMessage>::adopt(new HostMessage);
  m->setMessageID(id);
  return m;
}
// Returns a copy, empty when the id is missing or holds another type. The downcast relies on the
// constructor having filled attributes_ with a HostAttributes.
std::vector<uint8_t> HostMessage::binary(const char* id) const {
  auto* a = static_cast<HostAttributes*>(attributes_.get());
  auto it = a->values_.find(id);
  if (it == a->values_.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second)) return {};
  return std::get<std::vector<uint8_t>>(it->second);
}
// Pass null for value to test for presence only. On failure the caller's variable keeps its
// content.
bool HostMessage::hasInt(const char* id, int64_t* value) const {
  int64_t v = 0;
  if (static_cast<HostAttributes*>(attributes_.get())->getInt(id, v) != kResultOk) return false;
  if (value != nullptr) *value = v;
  return true;
}

// ---- run loop and data exchange --------------------------------------------------------------

tresult FakeRunLoop::queryInterface(const char* iid, void** obj) {
  if (answer<IRunLoop>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
tresult FakeRunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  if (handler == nullptr) return kInvalidArgument;
  fdHandlers_.push_back({handler, fd});
  return kResultOk;
}
// Removes the first entry with this handler, whatever its descriptor, so a handler registered for
// two descriptors needs two calls.
tresult FakeRunLoop::unregisterEventHandler(IEventHandler* handler) {
  auto it = std::find_if(fdHandlers_.begin(), fdHandlers_.end(), [&](const FdEntry& e) { return e.handler_ == handler; });
  if (it == fdHandlers_.end()) return kResultFalse;
  fdHandlers_.erase(it);
  return kResultOk;
}
tresult FakeRunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  if (handler == nullptr) return kInvalidArgument;
  timers_.push_back({handler, milliseconds});
  return kResultOk;
}
tresult FakeRunLoop::unregisterTimer(ITimerHandler* handler) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Entry& e) { return e.handler_ == handler; });
  if (it == timers_.end()) return kResultFalse;
  timers_.erase(it);
  return kResultOk;
}
// No clock is involved: the test decides when timers run. Zero runs timers of every interval, any
// other value just those registered with exactly that interval, in order of registration. A timer
// registered during the run waits for the next call.
void FakeRunLoop::fire(TimerInterval milliseconds) {
  // A timer may unregister itself while it runs: call a copy, skipping those gone meanwhile.
  const std::vector<Entry> now = timers_;
  for (const Entry& e : now) {
    if (milliseconds != 0 && e.ms_ != milliseconds) continue;
    const bool still = std::any_of(timers_.begin(), timers_.end(), [&](const Entry& t) { return t.handler_ == e.handler_; });
    if (still) e.handler_->onTimer();
  }
}
// Zero counts every timer, matching its meaning in fire.
size_t FakeRunLoop::timerCount(TimerInterval milliseconds) const {
  return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                           [&](const Entry& e) { return milliseconds == 0 || e.ms_ == milliseconds; }));
}

tresult FakeDataExchange::queryInterface(const char* iid, void** obj) {
  if (answer<IDataExchangeHandler>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// One queue can be open at a time; a second open fails until closeQueue. Each successful open
// rebuilds blocks and locks from scratch, while opens_ keeps counting across them.
tresult FakeDataExchange::openQueue(IAudioProcessor*, uint32_t blockSize, uint32_t numBlocks, uint32_t alignment,
                                    DataExchangeUserContextID userContextID, DataExchangeQueueID* outID) {
  if (open_ || outID == nullptr) return kResultFalse;
  open_ = true;
  ++opens_;
  blockSize_ = blockSize;
  numBlocks_ = numBlocks;
  alignment_ = alignment;
  userContext_ = userContextID;
  // The non-zero fill makes bytes the plug-in never wrote stand out from zeros it wrote on
  // purpose.
  blocks_.assign(numBlocks, std::vector<uint8_t>(blockSize, 0xEE));
  locked_.assign(numBlocks, false);
  *outID = 7;
  return kResultOk;
}
// Just marks the queue closed. Block memory stays until the next openQueue, and blocks already
// kept in sent_ can still be delivered.
tresult FakeDataExchange::closeQueue(DataExchangeQueueID queueID) {
  if (!open_ || queueID != 7) return kResultFalse;
  open_ = false;
  ++closes_;
  return kResultOk;
}
// Hands out the lowest unlocked block: with 0 locked out of three, the next is 1. Running out of
// blocks gives the same kOutOfMemory as a closed queue or refuseLocks_.
tresult FakeDataExchange::lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block) {
  if (!open_ || queueId != 7 || block == nullptr || refuseLocks_) return kOutOfMemory;
  for (uint32_t i = 0; i < numBlocks_; ++i) {
    if (locked_[i]) continue;
    locked_[i] = true;
    *block = {blocks_[i].data(), blockSize_, i};
    return kResultOk;
  }
  return kOutOfMemory;
}
tresult FakeDataExchange::freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID, TBool sendToController) {
  // The range check has to come before the lock lookup, which would otherwise index outside
  // locked_. Freeing a block twice fails the second time, as its lock is already gone.
  if (!open_ || queueId != 7 || blockID >= numBlocks_ || !locked_[blockID]) return kResultFalse;
  locked_[blockID] = false;
  if (sendToController != 0) {
    ++sentCount_;
    // A copy is kept because the block can be locked and overwritten again before deliver runs.
    // With keepSent_ off, the block is counted but not stored.
    if (keepSent_) sent_.push_back(blocks_[blockID]);
  }
  return kResultOk;
}
// Passes everything sent so far to the receiver in one call, or makes no call when nothing is
// waiting. The block ids given here are positions in sent_, not the ids used for locking.
void FakeDataExchange::deliver(IDataExchangeReceiver* receiver) {
  if (sent_.empty()) return;
  std::vector<DataExchangeBlock> blocks;
  for (uint32_t i = 0; i < sent_.size(); ++i)
    blocks.push_back({sent_[i].data(), static_cast<uint32_t>(sent_[i].size()), i});
  receiver->onDataExchangeBlocksReceived(userContext_, static_cast<uint32_t>(blocks.size()), blocks.data(), 0);
  // Clearing must wait until the receiver returns, since the blocks it was given point into sent_.
  sent_.clear();
}

// ---- host application ------------------------------------------------------------------------

FakeHostApp::FakeHostApp()
    : runLoop_(IPtr<FakeRunLoop>::adopt(new FakeRunLoop)), dataExchange_(IPtr<FakeDataExchange>::adopt(new FakeDataExchange)) {}

tresult FakeHostApp::queryInterface(const char* iid, void** obj) {
  if (answer<IHostApplication>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  // The run loop is a separate object, so the query is forwarded and answered by it. With the flag
  // off, the host appears not to support the interface.
  if (offerRunLoop_ && sameIid(iid, IRunLoop::iid)) return runLoop_->queryInterface(iid, obj);
  if (offerDataExchange_ && dataExchange_ && sameIid(iid, IDataExchangeHandler::iid))
    return dataExchange_->queryInterface(iid, obj);
  return noInterface(obj);
}
// The copy includes the terminator, so the caller's buffer needs room for 10 units: 9 characters
// and the zero.
tresult FakeHostApp::getName(char16* name) {
  const char16_t text[] = u"Fake Host";
  std::copy_n(text, std::size(text), name);
  return kResultOk;
}
// Messages are the one kind of object this host creates. The caller receives the new message and
// has to release it; in the other cases the output is set to null.
tresult FakeHostApp::createInstance(char* cid, char* iid, void** obj) {
  if (!refuseMessages_ && sameIid(cid, IMessage::iid) && sameIid(iid, IMessage::iid)) {
    *obj = static_cast<IMessage*>(new HostMessage);
    return kResultOk;
  }
  *obj = nullptr;
  return kResultFalse;
}

// ---- connection proxy, stream, lists, handler -------------------------------------------------

tresult ConnectionProxy::queryInterface(const char* iid, void** obj) {
  if (answer<IConnectionPoint>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// Records the id before forwarding and the result afterwards, so a nested notify through the same
// proxy would finish its result first. Refused messages are recorded too, and a null message or
// null id appears as an empty string.
tresult ConnectionProxy::notify(IMessage* message) {
  ids_.push_back(message != nullptr && message->getMessageID() != nullptr ? message->getMessageID() : "");
  const tresult r = refuse_ || destination_ == nullptr ? kResultFalse : destination_->notify(message);
  results_.push_back(r);
  return r;
}

tresult MemoryStream::queryInterface(const char* iid, void** obj) {
  if (answer<IBStream>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// Reaching the end is not an error: the call returns kResultOk with a count of 0, so readers must
// look at the count.
tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
  ++reads_;
  if (numBytes < 0) return kInvalidArgument;
  // seek may leave the position beyond the end; the inner min then gives 0 bytes left instead of
  // wrapping around. With 10 bytes and position 12 that is 10 - 10.
  size_t n = std::min(static_cast<size_t>(numBytes), data_.size() - std::min(pos_, data_.size()));
  // A non-zero maxChunk_ forces short reads. With 10 bytes and a chunk of 4, successive large
  // reads return 4, 4, 2 and then 0.
  if (maxChunk_ != 0) n = std::min(n, maxChunk_);
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(n);
  return kResultOk;
}
tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
  if (numBytes < 0) return kInvalidArgument;
  size_t n = static_cast<size_t>(numBytes);
  if (maxChunk_ != 0) n = std::min(n, maxChunk_);
  // The limit applies to the end position after chunking, and a write crossing it stores nothing.
  // At position 8 with a limit of 10, writing 4 bytes fails, while 2 would fit.
  if (pos_ + n > writeLimit_) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    return kResultFalse;
  }
  // Grows the data but never shrinks it, so overwriting the middle keeps the tail. A gap left by
  // seeking past the end is filled with zeros.
  if (data_.size() < pos_ + n) data_.resize(pos_ + n);
  std::memcpy(data_.data() + pos_, buffer, n);
  pos_ += n;
  if (numBytesWritten != nullptr) *numBytesWritten = static_cast<int32_t>(n);
  return kResultOk;
}
// Any mode other than set or current counts from the end: with 10 bytes, -4 lands on 6. Positions
// past the end are accepted; a negative target is rejected and the old position kept.
tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
  int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64_t>(pos_) : static_cast<int64_t>(data_.size());
  if (base + pos < 0) return kInvalidArgument;
  pos_ = static_cast<size_t>(base + pos);
  if (result != nullptr) *result = static_cast<int64_t>(pos_);
  return kResultOk;
}
tresult MemoryStream::tell(int64_t* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64_t>(pos_);
  return kResultOk;
}

tresult EventList::queryInterface(const char* iid, void** obj) {
  if (answer<IEventList>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// failIndex_ makes one event unreadable although getEventCount still includes it, which exercises
// the plug-in's handling of a failed read.
tresult EventList::getEvent(int32_t index, Event& e) {
  if (index < 0 || index >= getEventCount() || index == failIndex_) return kResultFalse;
  e = events_[static_cast<size_t>(index)];
  return kResultOk;
}
// Events stay in the order they were added; nothing sorts them by sample offset, so the test
// controls the order the plug-in sees.
tresult EventList::addEvent(Event& e) {
  events_.push_back(e);
  return kResultOk;
}
void EventList::noteOn(int32_t offset, int16_t pitch, float velocity, int32_t noteId, float tuning) {
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  // Filled by position, so the order matters: here tuning comes before velocity, whereas noteOff
  // takes velocity, note id and then tuning.
  e.noteOn = {0, pitch, tuning, velocity, 0, noteId};
  events_.push_back(e);
}
void EventList::noteOff(int32_t offset, int16_t pitch, int32_t noteId) {
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff = {0, pitch, 0.0f, noteId, 0.0f};
  events_.push_back(e);
}

tresult ParamQueue::getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount() || index == failIndex_) return kResultFalse;
  sampleOffset = points_[static_cast<size_t>(index)].first;
  value = points_[static_cast<size_t>(index)].second;
  return kResultOk;
}
// Appends without sorting or merging, so two points at the same offset both remain. index receives
// the position of the new point.
tresult ParamQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) {
  index = getPointCount();
  points_.emplace_back(sampleOffset, value);
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const char* iid, void** obj) {
  if (answer<IParameterChanges>(this, iid, obj) || answer<FUnknown>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
// nullIndex_ yields null for an index within the reported count. The returned queue remains owned
// by this list.
IParamValueQueue* ParameterChanges::getParameterData(int32_t index) {
  if (index < 0 || index >= getParameterCount() || index == nullIndex_) return nullptr;
  return queues_[static_cast<size_t>(index)].get();
}
// Reuses the queue of a known id, so each id has one: adding 5, 9 and 5 again returns indices 0, 1
// and 0. Queues are held by pointer, so those handed out earlier stay valid when the vector grows.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32_t& index) {
  for (size_t i = 0; i < queues_.size(); ++i)
    if (queues_[i]->id_ == id) {
      index = static_cast<int32_t>(i);
      return queues_[i].get();
    }
  index = getParameterCount();
  queues_.push_back(std::make_unique<ParamQueue>(id));
  return queues_.back().get();
}
void ParameterChanges::add(ParamID id, int32_t offset, double value) {
  int32_t index = 0;
  // index is filled twice, first with the queue's position and then with the point's; neither is
  // needed here.
  addParameterData(id, index)->addPoint(offset, value, index);
}
std::vector<std::pair<int32_t, double>> ParameterChanges::pointsOf(ParamID id) const {
  for (const auto& q : queues_)
    if (q->id_ == id) return q->points_;
  return {};
}

tresult ComponentHandler::queryInterface(const char* iid, void** obj) {
  // FUnknown is reached through IComponentHandler, because a direct cast would be ambiguous with
  // two handler interfaces as bases.
  if (answer<IComponentHandler>(this, iid, obj) || answer<FUnknown, IComponentHandler>(this, iid, obj)) return kResultOk;
  if (offerSecond_ && answer<IComponentHandler2>(this, iid, obj)) return kResultOk;
  return noInterface(obj);
}
tresult ComponentHandler::beginEdit(ParamID id) {
  log_.push_back("begin " + std::to_string(id));
  return kResultOk;
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  // std::to_string prints six decimals, so id 3 with value 0.5 is logged as "perform 3 0.500000".
  // Comparisons against the log need that exact form.
  log_.push_back("perform " + std::to_string(id) + " " + std::to_string(valueNormalized));
  return kResultOk;
}
tresult ComponentHandler::endEdit(ParamID id) {
  log_.push_back("end " + std::to_string(id));
  return kResultOk;
}
tresult ComponentHandler::restartComponent(int32_t flags) {
  log_.push_back("restart " + std::to_string(flags));
  return kResultOk;
}
tresult ComponentHandler::setDirty(TBool state) {
  if (state != 0) ++dirty_;
  return kResultOk;
}

// ---- instance and block ------------------------------------------------------------------------

Instance::Instance(IPtr<FakeHostApp> host, bool doConnect)
    : host_(host ? host : IPtr<FakeHostApp>::adopt(new FakeHostApp)),
      factory_(IPtr<IPluginFactory>::adopt(GetPluginFactory())),
      handler_(IPtr<ComponentHandler>::adopt(new ComponentHandler)) {
  void* obj = nullptr;
  factory_->createInstance(kProcessorUid.bytes_, IComponent::iid.bytes_, &obj);
  component_ = IPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
  // Component and processor are two interfaces of one object, so the second comes from a query,
  // not from another createInstance.
  processor_ = IPtr<IAudioProcessor>::query(component_.get());
  component_->initialize(static_cast<IHostApplication*>(host_.get()));
  obj = nullptr;
  factory_->createInstance(kControllerUid.bytes_, IEditController::iid.bytes_, &obj);
  controller_ = IPtr<IEditController>::adopt(static_cast<IEditController*>(obj));
  controller_->initialize(static_cast<IHostApplication*>(host_.get()));
  controller_->setComponentHandler(handler_.get());
  // Connecting comes last, when both sides are initialized and the controller already has its
  // handler.
  if (doConnect) connect();
}

// Stops processing and cuts the connection before terminating, so neither side is terminated while
// active or still connected. The controller goes first, the reverse of creation.
Instance::~Instance() {
  if (active_) deactivate();
  if (connected_) disconnect();
  controller_->setComponentHandler(nullptr);
  controller_->terminate();
  component_->terminate();
}

// Each side is connected to a proxy that forwards to the other. Messages sent by the processor are
// therefore recorded in toController_, those sent by the controller in toProcessor_.
void Instance::connect() {
  auto processorPoint = IPtr<IConnectionPoint>::query(component_.get());
  auto controllerPoint = IPtr<IConnectionPoint>::query(controller_.get());
  toController_ = IPtr<ConnectionProxy>::adopt(new ConnectionProxy(controllerPoint.get()));
  toProcessor_ = IPtr<ConnectionProxy>::adopt(new ConnectionProxy(processorPoint.get()));
  processorPoint->connect(toController_.get());
  controllerPoint->connect(toProcessor_.get());
  connected_ = true;
}

// Each side must be given the same proxy it received in connect, not the peer behind it.
void Instance::disconnect() {
  IPtr<IConnectionPoint>::query(component_.get())->disconnect(toController_.get());
  IPtr<IConnectionPoint>::query(controller_.get())->disconnect(toProcessor_.get());
  connected_ = false;
}

// Setup has to precede setActive, and processing starts after it. The returned result, like
// active_, reflects setActive alone.
tresult Instance::activate(double rate, int32_t maxBlock) {
  ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
  processor_->setupProcessing(setup);
  const tresult r = component_->setActive(1);
  processor_->setProcessing(1);
  active_ = r == kResultOk;
  return r;
}

void Instance::deactivate() {
  processor_->setProcessing(0);
  component_->setActive(0);
  active_ = false;
}

// Buffers start at 7 rather than silence, so samples the processor left alone are recognizable. A
// negative count gives empty buffers but is still passed on unchanged as numSamples.
Block::Block(int32_t samples)
    : samples_(samples),
      left_(static_cast<size_t>(std::max(samples, 0)), 7.0f),
      right_(static_cast<size_t>(std::max(samples, 0)), 7.0f),
      events_(IPtr<EventList>::adopt(new EventList)),
      in_(IPtr<ParameterChanges>::adopt(new ParameterChanges)),
      out_(IPtr<ParameterChanges>::adopt(new ParameterChanges)) {
  // These pointers refer to the vectors' storage, so left_ and right_ must not be resized
  // afterwards.
  channels_[0] = left_.data();
  channels_[1] = right_.data();
  output_.numChannels = 2;
  // Both channels start flagged as silent, one bit each, so a processor that writes sound has to
  // clear the flags itself.
  output_.silenceFlags = 3;
  output_.channelBuffers32 = channels_;
}

// Rebuilds the structure on each call, but the objects it points to persist. Running the same
// Block twice replays its events and input changes, and output changes accumulate.
ProcessData& Block::data() {
  data_ = {};
  data_.processMode = kRealtime;
  data_.symbolicSampleSize = kSample32;
  data_.numSamples = samples_;
  data_.numInputs = 0;
  data_.numOutputs = 1;
  data_.outputs = &output_;
  data_.inputParameterChanges = in_.get();
  data_.outputParameterChanges = out_.get();
  data_.inputEvents = events_.get();
  data_.processContext = withContext_ ? &context_ : nullptr;
  return data_;
}

tresult Block::run(IAudioProcessor* processor) {
  ProcessData& d = data();
  return processor->process(d);
}

// Empty means either that getState failed or that it wrote nothing.
std::vector<uint8_t> componentState(IComponent* component) {
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
  if (component->getState(stream.get()) != kResultOk) return {};
  return stream->data_;
}

std::vector<uint8_t> controllerState(IEditController* controller) {
  auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
  if (controller->getState(stream.get()) != kResultOk) return {};
  return stream->data_;
}

namespace {
// Appends the raw bytes of v in the machine's own byte order, with no padding between values.
template <class T>
void put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &v, sizeof(T));
}
}  // namespace

// Writes version, pair count, then 12 bytes per pair, so two pairs make 4 + 4 + 24 = 32 bytes. A
// take of 5 bytes adds its length and content, giving 41. A null take omits the length field,
// while an empty one writes a length of 0.
std::vector<uint8_t> makeState(int32_t version, const std::vector<std::pair<int32_t, double>>& pairs,
                               const std::vector<uint8_t>* take) {
  std::vector<uint8_t> out;
  put(out, version);
  put(out, static_cast<int32_t>(pairs.size()));
  for (const auto& [id, value] : pairs) {
    put(out, id);
    put(out, value);
  }
  if (take != nullptr) {
    put(out, static_cast<int32_t>(take->size()));
    out.insert(out.end(), take->begin(), take->end());
  }
  return out;
}

std::vector<std::pair<int32_t, double>> defaultPairs() {
  std::vector<std::pair<int32_t, double>> pairs;
  // Parameter ids run from 0 without gaps and double as indices into paramTable.
  for (int32_t id = 0; id < kParamCount; ++id) pairs.emplace_back(id, paramTable[id].defaultNormalized());
  return pairs;
}

}  // namespace vessin::vst3::test
