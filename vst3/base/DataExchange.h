// The display data exchange, in place of the SDK's helpers: the processor's sender
// (DataExchangeSender) uses the host's IDataExchangeHandler when the host context offers one and
// otherwise carries the blocks as "DataExchange" messages to the controller, sent from a short timer
// on the host's run loop or, when the host offers no run loop, whenever sendQueuedBlocks is called;
// the controller's DataExchangeReceiverHandler turns those messages back into IDataExchangeReceiver
// calls.
#pragma once

#include <functional>
#include <memory>

#include "vst3/abi/Messages.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/base/Unknown.h"

namespace vessin::vst3 {

/// Message ids and attribute names of the message path.
inline constexpr const char* kMessageDataExchange = "DataExchange";
inline constexpr const char* kMessageQueueOpened = "DataExchangeQueueOpened";
inline constexpr const char* kMessageQueueClosed = "DataExchangeQueueClosed";
inline constexpr const char* kAttrData = "Data";
inline constexpr const char* kAttrBlockSize = "BlockSize";
inline constexpr const char* kAttrUserContextId = "UserContextID";

class DataExchangeSender {
 public:
  struct Config {
    uint32_t blockSize = 0;
    uint32_t numBlocks = 0;
    uint32_t alignment = 0;
    uint32_t userContextId = 0;
    bool operator==(const Config&) const = default;
  };
  /// Fills the configuration for a setup; false opens no queue.
  using ConfigCallback = std::function<bool(Config&, const abi::ProcessSetup&)>;
  /// Most blocks the message path holds.
  static constexpr uint32_t kMaxFallbackBlocks = 32;
  /// Interval of the message path's timer.
  static constexpr uint32_t kFallbackTimerMs = 16;

  DataExchangeSender(abi::IAudioProcessor* processor, ConfigCallback callback);
  ~DataExchangeSender();
  DataExchangeSender(const DataExchangeSender&) = delete;
  DataExchangeSender& operator=(const DataExchangeSender&) = delete;

  /// [main-thread] Remembers the peer and the host context; the run loop (may be null) serves the
  /// message path.
  void onConnect(abi::IConnectionPoint* other, abi::FUnknown* hostContext, abi::IRunLoop* runLoop);
  /// [main-thread] Closes the queue and forgets the peer.
  void onDisconnect();
  /// [main-thread] Opens the queue for setup (the host's, or messages when the host has none or
  /// forceMessages); an open queue with the same configuration stays.
  void onActivate(const abi::ProcessSetup& setup, bool forceMessages = false);
  /// [main-thread] Closes the queue.
  void onDeactivate();

  /// [audio-thread, lock-free] The block being filled, or a new one; data null when none is free.
  abi::DataExchangeBlock getCurrentOrNewBlock();
  /// [audio-thread, lock-free] Sends the current block; false when it could not be queued.
  bool sendCurrentBlock();
  /// [audio-thread, lock-free] Gives the current block back unsent.
  bool discardCurrentBlock();

  /// [main-thread] On the message path, sends the newest block the audio thread queued (the older
  /// ones are superseded) and hands every queued block back to it; nothing on the host's queue.
  void sendQueuedBlocks();

  /// [main-thread] True while a queue is open; usesHost when it is the host's.
  bool isOpen() const;
  bool usesHost() const { return usesHost_; }

 private:
  class MessagePath;
  bool freeBlock(bool send);
  void closeQueue();

  abi::IAudioProcessor* processor_;
  ConfigCallback configCallback_;
  Config config_;
  abi::IConnectionPoint* connection_ = nullptr;
  abi::FUnknown* hostContext_ = nullptr;
  IPtr<abi::IRunLoop> runLoop_;
  IPtr<abi::IDataExchangeHandler> host_;
  std::unique_ptr<MessagePath> messages_;
  abi::DataExchangeQueueID queueId_ = abi::kInvalidDataExchangeQueueID;
  abi::DataExchangeBlock current_{nullptr, 0, abi::kInvalidDataExchangeBlockID};
  bool usesHost_ = false;
};

class DataExchangeReceiverHandler {
 public:
  explicit DataExchangeReceiverHandler(abi::IDataExchangeReceiver* receiver) : receiver_(receiver) {}
  /// [main-thread] Handles the message path's messages; false for any other message.
  bool onMessage(abi::IMessage* message);

 private:
  abi::IDataExchangeReceiver* receiver_;
};

}  // namespace vessin::vst3
