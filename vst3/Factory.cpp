/*
 * Answers the host's questions about the module's classes from one constant table and creates
 * instances through the function pointers in it. The class-info calls take a row number of
 * kClasses, while createInstance finds its row by class id. One factory object is shared through
 * gFactory: acquire creates it or adds a reference, and the destructor clears the pointer so that
 * a later acquire builds a new one. The host context also goes to setFactoryRunLoop, which the
 * destructor resets to null.
 */
#include "vst3/Factory.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "vst3/ClassIds.h"
#include "vst3/Controller.h"
#include "vst3/Processor.h"
#include "vst3/base/Strings.h"
#include "vst3/base/Timer.h"

namespace vessin::vst3 {
namespace {

// A row owns nothing: its pointers refer to constants that outlive the factory. create_ hands over
// an instance with one reference, or null, which createInstance reports as out of memory.
struct ClassRecord {
  const abi::Iid* cid_;
  const char* category_;
  const char* name_;
  uint32_t classFlags_;
  const char* subCategories_;
  abi::FUnknown* (*create_)(void* context);
};

// Registered in this order: the processor first.
const ClassRecord kClasses[] = {
    {&kProcessorUid, kProcessorCategory, kProcessorName, abi::kDistributable, kInstrumentSubCategories,
     &Processor::createInstance},
    {&kControllerUid, kControllerCategory, kControllerName, 0, "", &Controller::createInstance},
};
constexpr int32_t kClassCount = static_cast<int32_t>(std::size(kClasses));

// Null for an index outside the table: with two rows, 0 and 1 are found, -1 and 2 are not.
const ClassRecord* recordAt(int32_t index) {
  return index >= 0 && index < kClassCount ? &kClasses[index] : nullptr;
}

// Holds no reference of its own; the references belong to the callers of acquire.
Factory* gFactory = nullptr;  // main thread only

// The element type of the field selects this overload or the wide one below, so fillClassInfo uses
// the same calls for each form. N comes from the array itself and cannot disagree with the field's
// size.
template <size_t N>
void putText(const char* text, char (&out)[N]) {
  copyField(text, out, N);
}
template <size_t N>
void putText(const char* text, abi::char16 (&out)[N]) {
  widen(text, out, N);
}

// One class record in the plain, extended or wide form.
template <class Info>
abi::tresult fillClassInfo(int32_t index, Info* info) {
  const ClassRecord* record = recordAt(index);
  if (record == nullptr || info == nullptr) return abi::kInvalidArgument;
  std::memset(info, 0, sizeof(*info));
  std::memcpy(info->cid, record->cid_->bytes_, 16);
  info->cardinality = abi::PClassInfo::kManyInstances;
  putText(record->category_, info->category);
  putText(record->name_, info->name);
  // The plain form has no such fields. The branch is discarded at compile time for it, so the
  // template still compiles.
  if constexpr (!std::is_same_v<Info, abi::PClassInfo>) {
    info->classFlags = record->classFlags_;
    putText(record->subCategories_, info->subCategories);
    putText(kClassVersion, info->version);
    putText(kSdkVersion, info->sdkVersion);
  }
  return abi::kResultOk;
}

}  // namespace

abi::IPluginFactory* Factory::acquire() {
  if (gFactory != nullptr) {
    gFactory->addRef();
  } else {
    gFactory = new Factory;
  }
  return gFactory;
}

Factory::~Factory() {
  if (gFactory == this) gFactory = nullptr;
  setFactoryRunLoop(nullptr);
}

abi::tresult Factory::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  if (answer<abi::IPluginFactory3>(this, iid, obj) || answer<abi::IPluginFactory2>(this, iid, obj) ||
      answer<abi::IPluginFactory>(this, iid, obj) || answer<abi::FUnknown>(this, iid, obj))
    return abi::kResultOk;
  return noInterface(obj);
}

abi::tresult Factory::getFactoryInfo(abi::PFactoryInfo* info) {
  if (info == nullptr) return abi::kInvalidArgument;
  std::memset(info, 0, sizeof(*info));
  copyField(kVendor, info->vendor, sizeof(info->vendor));
  copyField(kVendorUrl, info->url, sizeof(info->url));
  copyField("", info->email, sizeof(info->email));
  info->flags = abi::PFactoryInfo::kUnicode;
  return abi::kResultOk;
}

int32_t Factory::countClasses() { return kClassCount; }

abi::tresult Factory::getClassInfo(int32_t index, abi::PClassInfo* info) { return fillClassInfo(index, info); }
abi::tresult Factory::getClassInfo2(int32_t index, abi::PClassInfo2* info) { return fillClassInfo(index, info); }
abi::tresult Factory::getClassInfoUnicode(int32_t index, abi::PClassInfoW* info) { return fillClassInfo(index, info); }

abi::tresult Factory::createInstance(abi::FIDString cid, abi::FIDString iid, void** obj) {
  return guarded([&]() -> abi::tresult {
    if (obj == nullptr) return abi::kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return abi::kInvalidArgument;
    for (const ClassRecord& record : kClasses) {
      if (!abi::sameIid(cid, *record.cid_)) continue;
      abi::FUnknown* instance = record.create_(nullptr);
      if (instance == nullptr) return abi::kOutOfMemory;
      // On success this takes the caller's own reference, and the release below drops the one from
      // creation. On failure that release is the last, and the instance is destroyed.
      const abi::tresult result = instance->queryInterface(iid, obj);
      instance->release();
      return result == abi::kResultOk ? abi::kResultOk : abi::kNoInterface;
    }
    return abi::kNoInterface;
  });
}

abi::tresult Factory::setHostContext(abi::FUnknown* context) {
  hostContext_ = context;
  setFactoryRunLoop(context);
  return abi::kResultOk;
}

}  // namespace vessin::vst3
