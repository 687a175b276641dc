// Our declarations of the VST3 plug-in factory interfaces and their class-information records.
#pragma once

#include "vst3/abi/Base.h"

namespace vessin::vst3::abi {

// The text lies inline at fixed sizes: 64 + 256 + 128 bytes, then flags at 448, for 452 in all.
// Each array has to hold its terminating null as well.
struct PFactoryInfo {
  enum : int32_t { kNameSize = 64, kURLSize = 256, kEmailSize = 128 };
  enum Flags : int32_t {
    kNoFlags = 0,
    kClassesDiscardable = 1,
    kLicenseCheck = 2,
    kComponentNonDiscardable = 8,
    kUnicode = 16,
  };
  char vendor[kNameSize];
  char url[kURLSize];
  char email[kEmailSize];
  int32_t flags;
};

struct PClassInfo {
  enum : int32_t { kCategorySize = 32, kNameSize = 64 };
  // A static constant takes no room in the record, so the size stays 16 + 4 + 32 + 64 = 116.
  static constexpr int32_t kManyInstances = 0x7FFFFFFF;
  char cid[16];
  int32_t cardinality;
  char category[kCategorySize];
  char name[kNameSize];
};

// The first four fields repeat PClassInfo's layout, so classFlags starts at 116. Two array lengths
// are taken from PClassInfo, which keeps the records in step.
struct PClassInfo2 {
  enum : int32_t { kSubCategoriesSize = 128, kVendorSize = 64, kVersionSize = 64 };
  char cid[16];
  int32_t cardinality;
  char category[PClassInfo::kCategorySize];
  char name[PClassInfo::kNameSize];
  uint32_t classFlags;
  char subCategories[kSubCategoriesSize];
  char vendor[kVendorSize];
  char version[kVersionSize];
  char sdkVersion[kVersionSize];
};

/// As PClassInfo2 with name, vendor and the two versions in UTF-16.
struct PClassInfoW {
  enum : int32_t { kSubCategoriesSize = 128, kVendorSize = 64, kVersionSize = 64 };
  char cid[16];
  int32_t cardinality;
  char category[PClassInfo::kCategorySize];
  // kNameSize counts UTF-16 units here, so the name takes 128 bytes, from 52 to 180.
  char16 name[PClassInfo::kNameSize];
  uint32_t classFlags;
  char subCategories[kSubCategoriesSize];
  char16 vendor[kVendorSize];
  char16 version[kVersionSize];
  char16 sdkVersion[kVersionSize];
};

/// PClassInfo2/W classFlags.
inline constexpr uint32_t kDistributable = 1;
inline constexpr uint32_t kSimpleModeSupported = 2;

class IPluginFactory : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32_t countClasses() = 0;
  // Valid indexes run from 0 to countClasses() - 1.
  virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
  /// cid and iid point to 16 raw id bytes, not to text.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  static constexpr Iid iid = makeIid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

// Each factory interface extends the one before, so older slots keep their places: createInstance
// stays at slot 6, getClassInfo2 is 7, getClassInfoUnicode 8 and setHostContext 9. One object can
// therefore answer all three factory ids with the same pointer.
class IPluginFactory3 : public IPluginFactory2 {
 public:
  static constexpr Iid iid = makeIid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
  virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
  /// On Linux the context may offer the host's run loop.
  virtual tresult setHostContext(FUnknown* context) = 0;
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180);
// classFlags ends at 184 and subCategories at 312; vendor and version take 128 bytes each, which
// puts sdkVersion at 568.
static_assert(offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, sdkVersion) == 568);

}  // namespace vessin::vst3::abi
