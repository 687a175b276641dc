// Our declarations of the VST3 interfaces that carry data between processor, controller and host:
// connection points, messages and attribute lists, the host application, and the data exchange.
#pragma once

#include "vst3/abi/Processing.h"

namespace vessin::vst3::abi {

class IAttributeList : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
  using AttrID = const char*;
  virtual tresult setInt(AttrID id, int64_t value) = 0;
  virtual tresult getInt(AttrID id, int64_t& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const char16* string) = 0;
  /// sizeInBytes is the buffer size in bytes.
  virtual tresult getString(AttrID id, char16* string, uint32_t sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32_t sizeInBytes) = 0;
  /// data stays owned by the list.
  virtual tresult getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
  virtual tresult getName(char16* name) = 0;
  /// A message: the IMessage id as both cid and iid; the object carries one reference.
  virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};

using DataExchangeQueueID = uint32_t;
using DataExchangeBlockID = uint32_t;
using DataExchangeUserContextID = uint32_t;
inline constexpr DataExchangeQueueID kInvalidDataExchangeQueueID = 0x7FFFFFFF;
inline constexpr DataExchangeBlockID kInvalidDataExchangeBlockID = 0x7FFFFFFF;

struct DataExchangeBlock {
  void* data;
  uint32_t size;
  DataExchangeBlockID blockID;
};

/// Host side, optional; found on the context given to initialize.
class IDataExchangeHandler : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x36D551BD, 0x6FF54F08, 0xB48E830D, 0x8BD5A03B);
  virtual tresult openQueue(IAudioProcessor* processor, uint32_t blockSize, uint32_t numBlocks, uint32_t alignment,
                            DataExchangeUserContextID userContextID, DataExchangeQueueID* outID) = 0;
  virtual tresult closeQueue(DataExchangeQueueID queueID) = 0;
  virtual tresult lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block) = 0;
  virtual tresult freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID, TBool sendToController) = 0;
};

/// Implemented by the edit controller.
class IDataExchangeReceiver : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x45A759DC, 0x84FA4907, 0xABCB6175, 0x2FC786B6);
  virtual void queueOpened(DataExchangeUserContextID userContextID, uint32_t blockSize,
                           TBool& dispatchOnBackgroundThread) = 0;
  virtual void queueClosed(DataExchangeUserContextID userContextID) = 0;
  virtual void onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID, uint32_t numBlocks,
                                            DataExchangeBlock* blocks, TBool onBackgroundThread) = 0;
};

static_assert(sizeof(DataExchangeBlock) == 16 && offsetof(DataExchangeBlock, blockID) == 12);

}  // namespace vessin::vst3::abi
