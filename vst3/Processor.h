// The VST3 audio processor of one plug-in instance: owns the Engine, declares the buses, turns each
// host block into EngineEvents and a Transport, reports the parameters the engine changes by itself,
// keeps the component state (parameter values and the take), talks to the controller through
// messages and the display data exchange, and runs the 66 ms timer that sends takes (or, when the
// host offers no run loop, sends them whenever the controller polls with "VessinPoll").
// The host calls process on its audio thread and everything else on its main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/AtomicHandoff.h"
#include "engine/DisplaySnapshot.h"
#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "engine/PostedTake.h"
#include "engine/Transport.h"
#include "params/ParamTable.h"
#include "vst3/Protocol.h"
#include "vst3/base/AudioEffect.h"
#include "vst3/base/DataExchange.h"
#include "vst3/base/Timer.h"

namespace vessin::vst3 {

/// Interval of the take timer.
inline constexpr uint32_t kTakeTimerMs = 66;
/// Events collected per block; what does not fit is dropped.
inline constexpr int32_t kMaxBlockEvents = 4096;

class Processor final : public AudioEffect, public TimerCallback {
 public:
  /// [main-thread] A new processor, returned as its IAudioProcessor (one reference).
  static abi::FUnknown* createInstance(void* context);

  Processor();
  ~Processor() override;

  // [main-thread]
  abi::tresult initialize(abi::FUnknown* context) override;
  abi::tresult terminate() override;
  abi::tresult setBusArrangements(abi::SpeakerArrangement* inputs, int32_t numIns, abi::SpeakerArrangement* outputs,
                                  int32_t numOuts) override;
  /// Refuses a setup whose sample rate is not finite and positive.
  abi::tresult setupProcessing(abi::ProcessSetup& setup) override;
  uint32_t getLatencySamples() override;
  uint32_t getTailSamples() override;
  abi::tresult setActive(abi::TBool state) override;
  abi::tresult setState(abi::IBStream* state) override;
  abi::tresult getState(abi::IBStream* state) override;
  abi::tresult connect(abi::IConnectionPoint* other) override;
  abi::tresult disconnect(abi::IConnectionPoint* other) override;
  abi::tresult notify(abi::IMessage* message) override;
  void onTimer(Timer* timer) override;

  // [audio-thread] Allocates nothing, frees nothing, never waits; always the ok result.
  abi::tresult process(abi::ProcessData& data) override;

 private:
  friend struct ProcessorInspector;  // tests look inside

  // [audio-thread] The steps of one block.
  void drainParams();
  void installPostedTake();
  const Transport* readTransport(const abi::ProcessContext* context);
  void collectNotes(abi::IEventList* events);
  void collectParamChanges(abi::IParameterChanges* changes);
  void sortEvents();
  void reportParam(abi::IParameterChanges* out, int32_t id, double plain);
  void sendSnapshot(int32_t numSamples);
  bool sendDisplayBlock();

  // [main-thread]
  /// Numbers the take, keeps its bytes as the last posted and posts it. Allocates nothing.
  void postTake(std::unique_ptr<PostedTake> posted, std::vector<uint8_t> bytes);
  /// The list to post for a state's pairs; carried becomes the pairs it holds. Changes nothing else.
  std::unique_ptr<ParamList> makeParamList(const std::vector<ParamList::Pair>& pairs,
                                           std::vector<ParamList::Pair>& carried) const;
  /// The timer's work: the committed take when its generation moved, the recording when its event
  /// count moved. A send that fails is tried again next time.
  void sendTakes();
  bool sendTake(const char* id, const Take& take);
  void stopTimer();
  abi::tresult readEdit(abi::IMessage* message);

  Engine engine_;
  std::atomic<double> paramValues_[kParamCount];
  EngineEvent events_[kMaxBlockEvents];
  EngineEvent sortScratch_[kMaxBlockEvents];  // for the stable sort of events_ (no allocation on the audio thread)
  int32_t eventCount_ = 0;
  AtomicHandoff<ParamList> pendingParams_;
  Transport transport_;
  AtomicHandoff<PostedTake> pendingTake_;
  std::vector<uint8_t> takeBlob_;
  std::atomic<uint64_t> takesPosted_{0};
  std::atomic<uint64_t> takeInstalled_{0};
  DataExchangeSender dataExchange_;
  double framesSinceSnapshot_ = 0.0;
  int32_t lastSnapshotState_ = -1;
  IPtr<Timer> timer_;
  uint64_t sentTakeGeneration_ = ~uint64_t{0};
  int32_t sentRecordingCount_ = -1;

  // Parameter lists: pairs posted but possibly not yet taken, so that a second state load before the
  // next block keeps the ids only the first carried. paramsApplied_ is the postNumber of the last
  // list the audio thread took.
  std::vector<ParamList::Pair> unappliedPairs_;
  uint64_t paramsPosted_ = 0;
  std::atomic<uint64_t> paramsApplied_{0};

  // The snapshot is assembled here, not on the audio thread's stack.
  DisplaySnapshot snapshot_;
};

}  // namespace vessin::vst3
