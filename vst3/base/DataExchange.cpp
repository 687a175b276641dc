/*
 * Moves fixed-size blocks from the audio thread to the display side. getCurrentOrNewBlock locks a
 * block, which stays current until it is sent or discarded; queueId_ tells whether a queue is open
 * and usesHost_ which path serves it. On the message path a block goes from free_ to locked_, then
 * through filled_ to the main thread and back to free_, or through audioOnly_ when discarded.
 * Opening and closing change state that the audio thread reads without a lock, so they must not
 * overlap with its calls.
 */
#include "vst3/base/DataExchange.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "common/SpscRing.h"
#include "vst3/base/Timer.h"

namespace vessin::vst3 {
namespace {
// The invalid id, not the null pointer, marks that there is no current block.
constexpr abi::DataExchangeBlock kNoBlock{nullptr, 0, abi::kInvalidDataExchangeBlockID};

// Empty when there is no host or it cannot create a message; the callers then skip the notice and
// carry on.
IPtr<abi::IMessage> newMessage(abi::IHostApplication* host) {
  if (host == nullptr) return {};
  abi::Iid cid = abi::IMessage::iid;
  abi::Iid iid = abi::IMessage::iid;
  void* obj = nullptr;
  if (host->createInstance(cid.bytes_, iid.bytes_, &obj) != abi::kResultOk || obj == nullptr) return {};
  return IPtr<abi::IMessage>::adopt(static_cast<abi::IMessage*>(obj));
}
}  // namespace

// Blocks allocated when the queue opens, three rings between the threads, and a timer on the host's
// run loop (or the owner's calls where there is none) that sends filled blocks as messages and hands
// them back to the audio thread.
class DataExchangeSender::MessagePath final : public TimerCallback {
 public:
  MessagePath(abi::FUnknown* hostContext, abi::IConnectionPoint* connection)
      : host_(IPtr<abi::IHostApplication>::query(hostContext)), connection_(connection) {}
  // Destruction frees the blocks without a closing message: the peer may already be gone.
  ~MessagePath() { close(false); }

  bool open(const Config& config, abi::IRunLoop* loop) {
    // kMaxFallbackBlocks is also the size given to the three rings, so a larger block count is
    // refused.
    if (!host_ || connection_ == nullptr || config.numBlocks == 0 || config.numBlocks > kMaxFallbackBlocks ||
        config.blockSize == 0)
      return false;
    config_ = config;
    // Small values are raised to the default alignment: where that is 16, a request of 0 or 8
    // becomes 16 and 64 stays 64. A larger value must be a power of two, as aligned operator new
    // requires.
    alignment_ = std::align_val_t(config.alignment >= alignof(std::max_align_t) ? config.alignment
                                                                               : alignof(std::max_align_t));
    // Without a run loop the blocks wait until the owner asks for them (sendQueued).
    if (loop != nullptr) {
      // Created before any block is allocated, so the failure return below has nothing to free.
      timer_ = Timer::create(loop, this, kFallbackTimerMs);
      if (!timer_) return false;
    }
    for (uint32_t i = 0; i < config.numBlocks; ++i) {
      void* block = ::operator new(config.blockSize, alignment_);
      // Only a fresh block is zeroed. A reused one keeps its old contents and is sent at full
      // size, so whoever fills it must write every part that matters.
      std::memset(block, 0, config.blockSize);
      blocks_.push_back(block);
      free_.tryPush(block);
    }
    // The peer hears the block size before onActivate sets queueId_, hence before a block can be
    // locked. A message that cannot be created does not fail the opening.
    if (auto message = newMessage(host_.get())) {
      message->setMessageID(kMessageQueueOpened);
      if (abi::IAttributeList* attributes = message->getAttributes()) {
        attributes->setInt(kAttrUserContextId, config_.userContextId);
        attributes->setInt(kAttrBlockSize, config_.blockSize);
      }
      connection_->notify(message.get());
    }
    return true;
  }

  void close(bool tellPeer) {
    // The timer goes first so that no tick reaches sendQueued once the blocks are freed.
    if (timer_) timer_->stop();
    timer_.reset();
    // No blocks means never opened or already closed. The destructor's close after an explicit one
    // therefore ends here.
    if (blocks_.empty()) return;
    void* block = nullptr;
    // The rings hold bare pointers to blocks that blocks_ owns, so they are emptied before the
    // memory goes. Popping free_ and audioOnly_ here takes the audio thread's place as consumer,
    // which is why that thread must be idle.
    while (free_.tryPop(block)) {}
    while (filled_.tryPop(block)) {}
    while (audioOnly_.tryPop(block)) {}
    locked_ = nullptr;
    // Aligned delete must get the same alignment that new was given.
    for (void* b : blocks_) ::operator delete(b, alignment_);
    blocks_.clear();
    if (!tellPeer) return;
    if (auto message = newMessage(host_.get())) {
      message->setMessageID(kMessageQueueClosed);
      if (abi::IAttributeList* attributes = message->getAttributes())
        attributes->setInt(kAttrUserContextId, config_.userContextId);
      connection_->notify(message.get());
    }
  }

  // [audio-thread]
  void* lock() {
    if (locked_ != nullptr) return nullptr;
    void* block = nullptr;
    // Discarded blocks are reused first. They have a ring of their own because free_ is filled by
    // the main thread, and a single-producer ring allows no second thread to push.
    if (audioOnly_.tryPop(block) || free_.tryPop(block)) locked_ = block;
    return locked_;
  }

  // [audio-thread]
  bool release(bool send) {
    if (locked_ == nullptr) return true;
    // When the push fails the block stays locked, so the caller still owns it and can try again.
    if (!(send ? filled_.tryPush(locked_) : audioOnly_.tryPush(locked_))) return false;
    locked_ = nullptr;
    return true;
  }

  uint32_t blockSize() const { return config_.blockSize; }

  // [main-thread] Only the newest filled block is sent: the receiver uses the last of a batch alone.
  // Every filled block goes back to the audio thread, sent or not.
  void sendQueued() {
    void* newest = nullptr;
    void* block = nullptr;
    // With A, B and C queued, A and B go back to free_ unsent and C is left as the newest.
    while (filled_.tryPop(block)) {
      if (newest != nullptr) free_.tryPush(newest);
      newest = block;
    }
    if (newest == nullptr) return;
    if (auto message = newMessage(host_.get())) {
      message->setMessageID(kMessageDataExchange);
      if (abi::IAttributeList* attributes = message->getAttributes()) {
        attributes->setInt(kAttrUserContextId, config_.userContextId);
        attributes->setBinary(kAttrData, newest, config_.blockSize);
        connection_->notify(message.get());
      }
    }
    // Handed back only after notify, so the audio thread cannot overwrite the data while the peer
    // reads it. This is also reached when no message could be created, so the block is not lost.
    free_.tryPush(newest);
  }

  // [main-thread]
  void onTimer(Timer*) override { sendQueued(); }

 private:
  IPtr<abi::IHostApplication> host_;
  // Held without a reference; the connection has to outlive every notify made here.
  abi::IConnectionPoint* connection_;
  Config config_{};
  std::align_val_t alignment_{alignof(std::max_align_t)};
  IPtr<Timer> timer_;
  std::vector<void*> blocks_;
  SpscRing<void*, kMaxFallbackBlocks> free_;      // main thread to audio thread
  SpscRing<void*, kMaxFallbackBlocks> filled_;    // audio thread to main thread
  SpscRing<void*, kMaxFallbackBlocks> audioOnly_; // discarded blocks, audio thread only
  void* locked_ = nullptr;                        // audio thread only
};

DataExchangeSender::DataExchangeSender(abi::IAudioProcessor* processor, ConfigCallback callback)
    : processor_(processor), configCallback_(std::move(callback)) {}

DataExchangeSender::~DataExchangeSender() {
  // A host queue is closed through the handler we hold; the message path sends nothing now.
  if (isOpen() && usesHost_ && host_) host_->closeQueue(queueId_);
}

void DataExchangeSender::onConnect(abi::IConnectionPoint* other, abi::FUnknown* hostContext, abi::IRunLoop* runLoop) {
  // The peer and the context are kept as plain pointers and must stay valid until onDisconnect;
  // the run loop and the handler are held by reference count.
  connection_ = other;
  hostContext_ = hostContext;
  runLoop_ = runLoop;
  host_ = IPtr<abi::IDataExchangeHandler>::query(hostContext);
}

void DataExchangeSender::onDisconnect() {
  // Closing comes first because it still needs the handler or the connection cleared below.
  closeQueue();
  connection_ = nullptr;
  hostContext_ = nullptr;
  runLoop_.reset();
  host_.reset();
}

void DataExchangeSender::onActivate(const abi::ProcessSetup& setup, bool forceMessages) {
  Config config{};
  if (!configCallback_ || !configCallback_(config, setup)) return;
  if (isOpen()) {
    // Only the configuration is compared, so forceMessages takes effect just when a queue is
    // opened. A block size going from 1024 to 2048 closes the queue and opens a new one.
    if (config == config_) return;
    closeQueue();
  }
  config_ = config;
  if (host_ && !forceMessages) {
    usesHost_ = true;
    abi::DataExchangeQueueID id = abi::kInvalidDataExchangeQueueID;
    // A refusal by the host leaves queueId_ invalid and does not switch to messages.
    if (host_->openQueue(processor_, config.blockSize, config.numBlocks, config.alignment, config.userContextId,
                         &id) == abi::kResultOk)
      queueId_ = id;
    return;
  }
  usesHost_ = false;
  messages_ = std::make_unique<MessagePath>(hostContext_, connection_);
  if (messages_->open(config_, runLoop_.get())) {
    // The message path has no queue id of its own; 0 merely differs from the invalid id and so
    // marks the queue as open.
    queueId_ = 0;
  } else {
    messages_.reset();
  }
}

void DataExchangeSender::onDeactivate() { closeQueue(); }

bool DataExchangeSender::isOpen() const { return queueId_ != abi::kInvalidDataExchangeQueueID; }

void DataExchangeSender::closeQueue() {
  if (!isOpen()) return;
  if (usesHost_) {
    if (host_) host_->closeQueue(queueId_);
  } else if (messages_) {
    messages_->close(true);
    messages_.reset();
  }
  // The block's memory went with the queue, so current_ must not survive it.
  current_ = kNoBlock;
  queueId_ = abi::kInvalidDataExchangeQueueID;
}

abi::DataExchangeBlock DataExchangeSender::getCurrentOrNewBlock() {
  if (!isOpen()) return kNoBlock;
  if (current_.blockID != abi::kInvalidDataExchangeBlockID) return current_;
  if (usesHost_) {
    // The host may have written part of current_ before failing, so it is reset as a whole.
    if (host_->lockBlock(queueId_, &current_) != abi::kResultOk || current_.data == nullptr) current_ = kNoBlock;
    return current_;
  }
  // Each block gets id 0 here, which is enough because only one can be current at a time.
  if (void* data = messages_ ? messages_->lock() : nullptr) current_ = {data, messages_->blockSize(), 0};
  return current_;
}

bool DataExchangeSender::freeBlock(bool send) {
  if (!isOpen() || current_.blockID == abi::kInvalidDataExchangeBlockID) return true;
  if (usesHost_) {
    const abi::tresult result = host_->freeBlock(queueId_, current_.blockID, send ? 1 : 0);
    // On the host's path the block is given up even when the call fails; on the message path below
    // a failed release keeps it current for another try.
    current_ = kNoBlock;
    return result == abi::kResultOk;
  }
  if (messages_ && messages_->release(send)) {
    current_ = kNoBlock;
    return true;
  }
  return false;
}

void DataExchangeSender::sendQueuedBlocks() {
  if (isOpen() && !usesHost_ && messages_) messages_->sendQueued();
}

bool DataExchangeSender::sendCurrentBlock() { return freeBlock(true); }
bool DataExchangeSender::discardCurrentBlock() { return freeBlock(false); }

bool DataExchangeReceiverHandler::onMessage(abi::IMessage* message) {
  if (message == nullptr || message->getMessageID() == nullptr) return false;
  const std::string_view id = message->getMessageID();
  abi::IAttributeList* attributes = message->getAttributes();
  if (attributes == nullptr) return false;
  int64_t user = 0;
  if (id == kMessageDataExchange) {
    const void* data = nullptr;
    uint32_t size = 0;
    if (attributes->getBinary(kAttrData, data, size) != abi::kResultOk) return false;
    // The id travels as a signed 64-bit integer, which holds every uint32_t: 4,000,000,000 comes
    // back unchanged from the cast below.
    if (attributes->getInt(kAttrUserContextId, user) != abi::kResultOk) return false;
    // The bytes belong to the message, so the receiver must copy what it needs after the call and
    // must not write through the pointer.
    abi::DataExchangeBlock block{const_cast<void*>(data), size, 0};
    receiver_->onDataExchangeBlocksReceived(static_cast<uint32_t>(user), 1, &block, 0);
    return true;
  }
  if (id == kMessageQueueOpened) {
    int64_t blockSize = 0;
    if (attributes->getInt(kAttrUserContextId, user) != abi::kResultOk) return false;
    if (attributes->getInt(kAttrBlockSize, blockSize) != abi::kResultOk) return false;
    // Passed only because queueOpened takes it; the value is not read afterwards, and blocks are
    // delivered inside onMessage whatever it says.
    abi::TBool background = 0;
    receiver_->queueOpened(static_cast<uint32_t>(user), static_cast<uint32_t>(blockSize), background);
    return true;
  }
  if (id == kMessageQueueClosed) {
    if (attributes->getInt(kAttrUserContextId, user) != abi::kResultOk) return false;
    receiver_->queueClosed(static_cast<uint32_t>(user));
    return true;
  }
  return false;
}

}  // namespace vessin::vst3
