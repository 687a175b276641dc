// The module's plug-in factory: the factory record, the processor and controller class records in
// that order, and instance creation. [main-thread] throughout.
#pragma once

#include "vst3/abi/Factory.h"
#include "vst3/base/Unknown.h"

namespace vessin::vst3 {

class Factory final : public RefCounted, public abi::IPluginFactory3 {
 public:
  /// The module's factory: created by the first call, a reference added on every later one. The
  /// caller owns the reference it gets.
  static abi::IPluginFactory* acquire();

  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override;

  abi::tresult getFactoryInfo(abi::PFactoryInfo* info) override;
  int32_t countClasses() override;
  abi::tresult getClassInfo(int32_t index, abi::PClassInfo* info) override;
  abi::tresult createInstance(abi::FIDString cid, abi::FIDString iid, void** obj) override;
  abi::tresult getClassInfo2(int32_t index, abi::PClassInfo2* info) override;
  abi::tresult getClassInfoUnicode(int32_t index, abi::PClassInfoW* info) override;
  /// Keeps the context; its run loop serves instances whose own context has none.
  abi::tresult setHostContext(abi::FUnknown* context) override;

 private:
  Factory() = default;
  ~Factory() override;

  IPtr<abi::FUnknown> hostContext_;
};

}  // namespace vessin::vst3
