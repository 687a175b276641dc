#include "vst3/base/Timer.h"

namespace vessin::vst3 {
namespace {
// The run loop offered with the factory's host context; main thread only.
IPtr<abi::IRunLoop>& factoryRunLoop() {
  static IPtr<abi::IRunLoop> loop;
  return loop;
}
}  // namespace

IPtr<Timer> Timer::create(abi::IRunLoop* loop, TimerCallback* callback, uint32_t milliseconds) {
  if (loop == nullptr || callback == nullptr) return {};
  IPtr<Timer> timer = IPtr<Timer>::adopt(new Timer(loop, callback));
  if (loop->registerTimer(timer.get(), milliseconds) != abi::kResultOk) {
    timer->loop_.reset();
    timer->callback_ = nullptr;
    return {};
  }
  return timer;
}

Timer::~Timer() { stop(); }

void Timer::stop() {
  callback_ = nullptr;
  if (IPtr<abi::IRunLoop> loop = std::move(loop_)) loop->unregisterTimer(this);
}

abi::tresult Timer::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  if (answer<abi::ITimerHandler>(this, iid, obj) || answer<abi::FUnknown, abi::ITimerHandler>(this, iid, obj))
    return abi::kResultOk;
  return noInterface(obj);
}

void Timer::onTimer() {
  if (callback_ == nullptr) return;
  // The callback may stop and release this timer; keep it alive until the call returns.
  IPtr<Timer> keep(this);
  callback_->onTimer(this);
}

IPtr<abi::IRunLoop> findRunLoop(abi::FUnknown* context) {
  if (auto loop = IPtr<abi::IRunLoop>::query(context)) return loop;
  return factoryRunLoop();
}

void setFactoryRunLoop(abi::FUnknown* context) { factoryRunLoop() = IPtr<abi::IRunLoop>::query(context); }

}  // namespace vessin::vst3
