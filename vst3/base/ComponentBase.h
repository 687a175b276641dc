// The part that processor and controller share, in place of the SDK's component base: the host
// context given to initialize, the connected peer (the host's connection proxy), and messages to it.
// [main-thread] throughout.
#pragma once

#include "vst3/abi/Messages.h"
#include "vst3/base/Unknown.h"

namespace vessin::vst3 {

class ComponentBase : public RefCounted, public abi::IConnectionPoint {
 public:
  // IConnectionPoint
  /// Keeps other as the peer; a second connect without disconnect is refused.
  abi::tresult connect(abi::IConnectionPoint* other) override;
  /// Forgets the peer when other is it.
  abi::tresult disconnect(abi::IConnectionPoint* other) override;
  /// No message of its own: invalid argument for none, false otherwise.
  abi::tresult notify(abi::IMessage* message) override;

  /// The host context given to initialize, or null.
  abi::FUnknown* hostContext() const { return hostContext_.get(); }
  /// The connected peer, or null.
  abi::IConnectionPoint* peer() const { return peer_.get(); }

  /// A new message from the host (one reference owned by the result), or empty when the host
  /// offers no IHostApplication or cannot create one.
  IPtr<abi::IMessage> allocateMessage() const;
  /// Sends message to the peer; its result, or false without a peer or message.
  abi::tresult sendMessage(abi::IMessage* message) const;
  /// Sends a message with that id and no attributes.
  abi::tresult sendMessageId(const char* id) const;

 protected:
  /// Keeps the context; false when already initialised.
  abi::tresult initializeBase(abi::FUnknown* context);
  /// Drops the context; a peer still connected is disconnected from our side.
  abi::tresult terminateBase();

 private:
  IPtr<abi::FUnknown> hostContext_;
  IPtr<abi::IConnectionPoint> peer_;
};

}  // namespace vessin::vst3
