// The processor side, in place of the SDK's component and audio-effect classes: buses and their
// information, the controller class id, the stored process setup, the process-context requirements
// and the default answers of IComponent, IAudioProcessor and IProcessContextRequirements.
// [main-thread] except process, which a derived class implements for the audio thread.
#pragma once

#include <string>
#include <vector>

#include "vst3/abi/Component.h"
#include "vst3/abi/Processing.h"
#include "vst3/base/ComponentBase.h"

namespace vessin::vst3 {

/// One bus as IComponent describes it. Audio buses carry a speaker arrangement, event buses a
/// channel count.
struct Bus {
  std::u16string name_;
  abi::MediaType mediaType_ = abi::kAudio;
  abi::BusDirection direction_ = abi::kOutput;
  abi::BusType busType_ = abi::kMain;
  uint32_t flags_ = abi::BusInfo::kDefaultActive;
  abi::SpeakerArrangement arrangement_ = abi::speaker::kStereo;
  int32_t channelCount_ = 2;
  bool active_ = false;
};

/// Number of channels of a speaker arrangement (one per bit).
int32_t channelCountOf(abi::SpeakerArrangement arrangement);

class AudioEffect : public ComponentBase,
                    public abi::IComponent,
                    public abi::IAudioProcessor,
                    public abi::IProcessContextRequirements {
 public:
  AudioEffect();

  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override;

  // IPluginBase
  abi::tresult initialize(abi::FUnknown* context) override;
  /// Removes every bus, then the base's terminate.
  abi::tresult terminate() override;

  // IComponent
  abi::tresult getControllerClassId(char* classId) override;
  abi::tresult setIoMode(abi::IoMode mode) override;
  int32_t getBusCount(abi::MediaType type, abi::BusDirection dir) override;
  abi::tresult getBusInfo(abi::MediaType type, abi::BusDirection dir, int32_t index, abi::BusInfo& bus) override;
  abi::tresult getRoutingInfo(abi::RoutingInfo& inInfo, abi::RoutingInfo& outInfo) override;
  abi::tresult activateBus(abi::MediaType type, abi::BusDirection dir, int32_t index, abi::TBool state) override;
  abi::tresult setActive(abi::TBool state) override;
  abi::tresult setState(abi::IBStream* state) override;
  abi::tresult getState(abi::IBStream* state) override;

  // IAudioProcessor
  /// Sets the arrangement of as many existing audio buses as given; more than exist is refused.
  abi::tresult setBusArrangements(abi::SpeakerArrangement* inputs, int32_t numIns, abi::SpeakerArrangement* outputs,
                                  int32_t numOuts) override;
  abi::tresult getBusArrangement(abi::BusDirection dir, int32_t index, abi::SpeakerArrangement& arr) override;
  /// 32-bit samples only.
  abi::tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
  uint32_t getLatencySamples() override;
  /// Stores the setup when its sample size can be processed.
  abi::tresult setupProcessing(abi::ProcessSetup& setup) override;
  abi::tresult setProcessing(abi::TBool state) override;
  abi::tresult process(abi::ProcessData& data) override;
  uint32_t getTailSamples() override;

  // IProcessContextRequirements
  uint32_t getProcessContextRequirements() override;

  /// The setup last stored (44,100 Hz, 32-bit, real time, 1024 samples until the host gives one).
  const abi::ProcessSetup& processSetup() const { return processSetup_; }

 protected:
  void setControllerClass(const abi::Iid& cid);
  void setProcessContextRequirements(uint32_t flags) { contextRequirements_ = flags; }
  void addAudioOutput(const char16_t* name, abi::SpeakerArrangement arrangement);
  void addEventInput(const char16_t* name, int32_t channels);
  std::vector<Bus>& buses(abi::MediaType type, abi::BusDirection dir);

  abi::ProcessSetup processSetup_;

 private:
  Bus* busAt(abi::MediaType type, abi::BusDirection dir, int32_t index);

  abi::Iid controllerClass_{};
  bool hasControllerClass_ = false;
  uint32_t contextRequirements_ = 0;
  std::vector<Bus> audioInputs_, audioOutputs_, eventInputs_, eventOutputs_;
};

}  // namespace vessin::vst3
