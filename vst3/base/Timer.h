// A repeating timer on the host's Linux run loop, in place of the SDK's platform timer, and where
// the run loop comes from: the context given to initialize, else the one the host gave the factory.
// [main-thread] throughout; the host calls onTimer from its run loop.
#pragma once

#include "vst3/abi/RunLoop.h"
#include "vst3/base/Unknown.h"

namespace vessin::vst3 {

class Timer;

/// Whoever a Timer calls back.
class TimerCallback {
 public:
  virtual void onTimer(Timer* timer) = 0;

 protected:
  ~TimerCallback() = default;
};

class Timer final : public RefCounted, public abi::ITimerHandler {
 public:
  /// A running timer that calls callback every milliseconds, or empty when there is no run loop or
  /// it refuses the timer.
  static IPtr<Timer> create(abi::IRunLoop* loop, TimerCallback* callback, uint32_t milliseconds);

  /// Unregisters from the run loop; the callback is not called again. Idempotent.
  void stop();

  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override;
  void onTimer() override;

 private:
  Timer(abi::IRunLoop* loop, TimerCallback* callback) : loop_(loop), callback_(callback) {}
  ~Timer() override;

  IPtr<abi::IRunLoop> loop_;
  TimerCallback* callback_;
};

/// The host's run loop: asked of context first, then the one the factory was given.
IPtr<abi::IRunLoop> findRunLoop(abi::FUnknown* context);
/// Keeps the run loop the host offers with the factory's host context (null forgets it).
void setFactoryRunLoop(abi::FUnknown* context);

}  // namespace vessin::vst3
