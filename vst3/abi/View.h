// Our declarations of the VST3 plug-in view and the host's plug frame.
#pragma once

#include "vst3/abi/Base.h"

namespace vessin::vst3::abi {

struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kViewTypeEditor = "editor";

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  /// On Linux parent holds the X11 window id, not an address.
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

/// Host side; on Linux it also offers the host's run loop.
class IPlugFrame : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);

}  // namespace vessin::vst3::abi
