// Test access to the insides of the processor and controller that a host cannot see: the block's
// event list and transport, the engine, the stored values and the controller's received data.
#pragma once

#include "vst3/Controller.h"
#include "vst3/Processor.h"

namespace vessin::vst3 {

struct ProcessorInspector {
  explicit ProcessorInspector(abi::IAudioProcessor* p) : p_(*static_cast<Processor*>(p)) {}
  const EngineEvent* events() const { return p_.events_; }
  int32_t eventCount() const { return p_.eventCount_; }
  const Transport* readTransport(const abi::ProcessContext* context) { return p_.readTransport(context); }
  Engine& engine() { return p_.engine_; }
  double value(int32_t id) const { return p_.paramValues_[id].load(); }
  uint64_t takesPosted() const { return p_.takesPosted_.load(); }
  uint64_t takeInstalled() const { return p_.takeInstalled_.load(); }
  const DataExchangeSender& dataExchange() const { return p_.dataExchange_; }
  /// Pairs of the parameter list waiting for the audio thread (0 when none waits).
  size_t pendingPairs() const {
    const ParamList* list = p_.pendingParams_.peekPending();
    return list != nullptr ? list->pairs_.size() : 0;
  }
  bool hasTimer() const { return static_cast<bool>(p_.timer_); }
  int32_t sentRecordingCount() const { return p_.sentRecordingCount_; }

  Processor& p_;
};

struct ControllerInspector {
  explicit ControllerInspector(abi::IEditController* c) : c_(*static_cast<Controller*>(c)) {}
  const Take& take() const { return c_.take_; }
  const Take& recording() const { return c_.recording_; }
  const DisplaySnapshot& snapshot() const { return c_.snapshot_; }
  Controller& controller() { return c_; }

  Controller& c_;
};

}  // namespace vessin::vst3
