// Our declarations of the Linux run-loop interfaces: the host's run loop and the two callbacks a
// plug-in registers with it. Calls arrive on the host's main thread.
#pragma once

#include "vst3/abi/Base.h"

namespace vessin::vst3::abi {

using FileDescriptor = int;
using TimerInterval = uint64_t;  ///< milliseconds

class IEventHandler : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
  virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
  virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace vessin::vst3::abi
