/*
 * Turns a message's binary take attribute into a Take, parsing into a local object so that the
 * caller's take is replaced only after every check has passed.
 */
#include "vst3/Protocol.h"

#include "engine/TakeBlob.h"

namespace vessin::vst3 {

bool readTakeAttribute(abi::IMessage* message, Take& take, std::vector<uint8_t>* bytes) {
  abi::IAttributeList* attributes = message != nullptr ? message->getAttributes() : nullptr;
  if (attributes == nullptr) return false;
  const void* data = nullptr;
  uint32_t size = 0;
  if (attributes->getBinary(kAttrTake, data, size) != abi::kResultOk || size > kTakeBlobMaxBytes) return false;
  Take read;
  const auto* begin = static_cast<const uint8_t*>(data);
  // Zero bytes skip both tests and leave read default-constructed.
  if (size > 0 && (begin == nullptr || !readTakeBlob(begin, size, read))) return false;
  take = std::move(read);
  if (bytes != nullptr) bytes->assign(begin, begin + size);
  return true;
}

}  // namespace vessin::vst3
