// A small fake VST3 host for the plug-in tests: our own host application (messages, attribute
// lists, an optional Linux run loop and an optional data-exchange handler), connection proxies
// between processor and controller, memory streams, event and parameter-change lists, a component
// handler, and a helper that creates one plug-in instance through GetPluginFactory only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "vst3/abi/Component.h"
#include "vst3/abi/Controller.h"
#include "vst3/abi/Factory.h"
#include "vst3/abi/Messages.h"
#include "vst3/abi/Processing.h"
#include "vst3/abi/RunLoop.h"
#include "vst3/base/Unknown.h"

extern "C" {
vessin::vst3::abi::IPluginFactory* GetPluginFactory();
bool ModuleEntry(void* handle);
bool ModuleExit();
}

namespace vessin::vst3::test {

using namespace vessin::vst3::abi;

class HostAttributes final : public RefCounted, public IAttributeList {
 public:
  using Value = std::variant<int64_t, double, std::u16string, std::vector<uint8_t>>;
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult setInt(AttrID id, int64_t value) override;
  tresult getInt(AttrID id, int64_t& value) override;
  tresult setFloat(AttrID id, double value) override;
  tresult getFloat(AttrID id, double& value) override;
  tresult setString(AttrID id, const char16* string) override;
  tresult getString(AttrID id, char16* string, uint32_t sizeInBytes) override;
  tresult setBinary(AttrID id, const void* data, uint32_t sizeInBytes) override;
  tresult getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes) override;

  std::map<std::string, Value> values_;
};

class HostMessage final : public RefCounted, public IMessage {
 public:
  HostMessage();
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  FIDString getMessageID() override { return hasId_ ? id_.c_str() : nullptr; }
  void setMessageID(FIDString id) override;
  IAttributeList* getAttributes() override { return attributes_.get(); }

  /// A message with the given id (null: none) for tests to send.
  static IPtr<HostMessage> make(const char* id);
  HostAttributes& attributes() { return *static_cast<HostAttributes*>(attributes_.get()); }
  /// Bytes of a binary attribute (empty when missing).
  std::vector<uint8_t> binary(const char* id) const;
  bool hasInt(const char* id, int64_t* value = nullptr) const;

 private:
  std::string id_;
  bool hasId_ = false;
  IPtr<IAttributeList> attributes_;
};

/// The Linux run loop: timers and descriptor handlers are kept; timers fire when the test says so.
class FakeRunLoop final : public RefCounted, public IRunLoop {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
  tresult unregisterEventHandler(IEventHandler* handler) override;
  tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override;
  tresult unregisterTimer(ITimerHandler* handler) override;

  /// Calls every timer with that interval (0: every timer) once.
  void fire(TimerInterval milliseconds = 0);
  size_t timerCount(TimerInterval milliseconds = 0) const;

  struct Entry {
    ITimerHandler* handler_;
    TimerInterval ms_;
  };
  std::vector<Entry> timers_;
  struct FdEntry {
    IEventHandler* handler_;
    FileDescriptor fd_;
  };
  std::vector<FdEntry> fdHandlers_;
};

/// The host's data exchange: one queue, blocks delivered to the receiver when the test says so.
class FakeDataExchange final : public RefCounted, public IDataExchangeHandler {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult openQueue(IAudioProcessor* processor, uint32_t blockSize, uint32_t numBlocks, uint32_t alignment,
                    DataExchangeUserContextID userContextID, DataExchangeQueueID* outID) override;
  tresult closeQueue(DataExchangeQueueID queueID) override;
  tresult lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block) override;
  tresult freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID, TBool sendToController) override;

  /// Hands every sent block to receiver in one call (on this, the test's main thread).
  void deliver(IDataExchangeReceiver* receiver);

  bool open_ = false;
  int opens_ = 0;
  int closes_ = 0;
  uint32_t blockSize_ = 0, numBlocks_ = 0, alignment_ = 0, userContext_ = 0;
  std::vector<std::vector<uint8_t>> blocks_;
  std::vector<bool> locked_;
  std::vector<std::vector<uint8_t>> sent_;
  int sentCount_ = 0;
  bool keepSent_ = true;  ///< false: count sent blocks without copying them
  bool refuseLocks_ = false;
};

/// The host context: IHostApplication, plus the run loop and the data exchange when offered.
class FakeHostApp final : public RefCounted, public IHostApplication {
 public:
  FakeHostApp();
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult getName(char16* name) override;
  tresult createInstance(char* cid, char* iid, void** obj) override;

  bool offerRunLoop_ = true;
  bool offerDataExchange_ = true;
  bool refuseMessages_ = false;
  IPtr<FakeRunLoop> runLoop_;
  IPtr<FakeDataExchange> dataExchange_;
};

/// Forwards notify to the other side, as a host's connection proxy does, and logs message ids.
class ConnectionProxy final : public RefCounted, public IConnectionPoint {
 public:
  explicit ConnectionProxy(IConnectionPoint* destination) : destination_(destination) {}
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult connect(IConnectionPoint*) override { return kResultOk; }
  tresult disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult notify(IMessage* message) override;

  IConnectionPoint* destination_;
  std::vector<std::string> ids_;
  std::vector<tresult> results_;
  /// When set, notify answers false without forwarding.
  bool refuse_ = false;
};

/// A memory stream. maxChunk_ limits the bytes one read or write moves; writeLimit_ makes writes
/// fail once that many bytes are stored.
class MemoryStream final : public RefCounted, public IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
  tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
  tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
  tresult tell(int64_t* pos) override;

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  size_t maxChunk_ = 0;
  size_t writeLimit_ = SIZE_MAX;
  int reads_ = 0;
};

class EventList final : public RefCounted, public IEventList {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  int32_t getEventCount() override { return static_cast<int32_t>(events_.size()); }
  tresult getEvent(int32_t index, Event& e) override;
  tresult addEvent(Event& e) override;

  void noteOn(int32_t offset, int16_t pitch, float velocity = 0.8f, int32_t noteId = -1, float tuning = 0.0f);
  void noteOff(int32_t offset, int16_t pitch, int32_t noteId = -1);
  std::vector<Event> events_;
  int32_t failIndex_ = -1;  ///< getEvent fails for this index
};

class ParamQueue final : public IParamValueQueue {
 public:
  explicit ParamQueue(ParamID id) : id_(id) {}
  tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  ParamID getParameterId() override { return id_; }
  int32_t getPointCount() override { return static_cast<int32_t>(points_.size()); }
  tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) override;

  ParamID id_;
  std::vector<std::pair<int32_t, double>> points_;
  int32_t failIndex_ = -1;
};

class ParameterChanges final : public RefCounted, public IParameterChanges {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  int32_t getParameterCount() override { return static_cast<int32_t>(queues_.size()); }
  IParamValueQueue* getParameterData(int32_t index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override;

  void add(ParamID id, int32_t offset, double value);
  /// The points of id as (offset, value), empty when there is no queue.
  std::vector<std::pair<int32_t, double>> pointsOf(ParamID id) const;
  std::vector<std::unique_ptr<ParamQueue>> queues_;
  int32_t nullIndex_ = -1;  ///< getParameterData gives null for this index
};

class ComponentHandler final : public RefCounted, public IComponentHandler, public IComponentHandler2 {
 public:
  VESSIN_VST3_REFCOUNT
  tresult queryInterface(const char* iid, void** obj) override;
  tresult beginEdit(ParamID id) override;
  tresult performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult endEdit(ParamID id) override;
  tresult restartComponent(int32_t flags) override;
  tresult setDirty(TBool state) override;
  tresult requestOpenEditor(FIDString) override { return kResultFalse; }
  tresult startGroupEdit() override { return kResultOk; }
  tresult finishGroupEdit() override { return kResultOk; }

  bool offerSecond_ = true;
  std::vector<std::string> log_;
  int dirty_ = 0;
};

/// One plug-in instance made through GetPluginFactory: processor and controller, initialised with
/// the host context and connected through proxies.
struct Instance {
  explicit Instance(IPtr<FakeHostApp> host = {}, bool connect = true);
  ~Instance();

  void connect();
  void disconnect();
  /// setupProcessing at rate, then setActive(1) and setProcessing(1); the activation's result.
  tresult activate(double rate = 48000.0, int32_t maxBlock = 512);
  void deactivate();

  IPtr<FakeHostApp> host_;
  IPtr<IPluginFactory> factory_;
  IPtr<IComponent> component_;
  IPtr<IAudioProcessor> processor_;
  IPtr<IEditController> controller_;
  IPtr<ConnectionProxy> toController_;
  IPtr<ConnectionProxy> toProcessor_;
  IPtr<ComponentHandler> handler_;
  bool connected_ = false;
  bool active_ = false;
};

/// One audio block: stereo output buffers, input events and parameter changes, output changes and
/// an optional process context.
struct Block {
  explicit Block(int32_t samples = 64);
  ProcessData& data();
  /// Runs the block on the instance; the process result.
  tresult run(IAudioProcessor* processor);

  int32_t samples_;
  std::vector<float> left_, right_;
  float* channels_[2];
  AudioBusBuffers output_{};
  IPtr<EventList> events_;
  IPtr<ParameterChanges> in_;
  IPtr<ParameterChanges> out_;
  ProcessContext context_{};
  bool withContext_ = false;
  ProcessData data_{};
};

/// Reads the whole state of a component or controller into bytes.
std::vector<uint8_t> componentState(IComponent* component);
std::vector<uint8_t> controllerState(IEditController* controller);

/// A version-v component state with the given pairs and an optional take part.
std::vector<uint8_t> makeState(int32_t version, const std::vector<std::pair<int32_t, double>>& pairs,
                               const std::vector<uint8_t>* take = nullptr);
/// The 54 default pairs (normalised table defaults).
std::vector<std::pair<int32_t, double>> defaultPairs();

}  // namespace vessin::vst3::test
