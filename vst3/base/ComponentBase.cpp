/*
 * Holds the links of a processor or controller to the host context and to its peer, and uses both
 * for messages: the context's host creates a message and the peer receives it. terminateBase drops
 * both links, after which no message can be created or sent.
 */
#include "vst3/base/ComponentBase.h"

namespace vessin::vst3 {

abi::tresult ComponentBase::initializeBase(abi::FUnknown* context) {
  if (hostContext_) return abi::kResultFalse;
  hostContext_ = context;
  return abi::kResultOk;
}

abi::tresult ComponentBase::terminateBase() {
  hostContext_.reset();
  // peer_ is emptied before the call, so a disconnect that the peer calls back finds nothing to
  // undo and cannot recurse. The local pointer keeps the peer alive meanwhile.
  if (IPtr<abi::IConnectionPoint> was = std::move(peer_)) was->disconnect(this);
  return abi::kResultOk;
}

abi::tresult ComponentBase::connect(abi::IConnectionPoint* other) {
  if (other == nullptr) return abi::kInvalidArgument;
  if (peer_) return abi::kResultFalse;
  peer_ = other;
  return abi::kResultOk;
}

abi::tresult ComponentBase::disconnect(abi::IConnectionPoint* other) {
  if (peer_ && other == peer_.get()) {
    peer_.reset();
    return abi::kResultOk;
  }
  return abi::kResultFalse;
}

abi::tresult ComponentBase::notify(abi::IMessage* message) {
  return message == nullptr ? abi::kInvalidArgument : abi::kResultFalse;
}

IPtr<abi::IMessage> ComponentBase::allocateMessage() const {
  auto host = IPtr<abi::IHostApplication>::query(hostContext_.get());
  if (!host) return {};
  abi::Iid cid = abi::IMessage::iid;
  abi::Iid iid = abi::IMessage::iid;
  void* obj = nullptr;
  // IMessage's id serves as both class id and interface id, passed from local copies because iid
  // is constexpr.
  if (host->createInstance(cid.bytes_, iid.bytes_, &obj) != abi::kResultOk || obj == nullptr) return {};
  return IPtr<abi::IMessage>::adopt(static_cast<abi::IMessage*>(obj));
}

abi::tresult ComponentBase::sendMessage(abi::IMessage* message) const {
  if (message == nullptr || !peer_) return abi::kResultFalse;
  return peer_->notify(message);
}

abi::tresult ComponentBase::sendMessageId(const char* id) const {
  IPtr<abi::IMessage> message = allocateMessage();
  if (!message) return abi::kResultFalse;
  message->setMessageID(id);
  // Our reference ends on return; a receiver that keeps the message needs its own.
  return sendMessage(message.get());
}

}  // namespace vessin::vst3
