// The view side, in place of the SDK's plug-in view and editor view: the view rectangle, the
// host's native parent window and plug frame, and the default answers of IPlugView. attached keeps
// the parent and calls attachedToParent; removed forgets it and calls removedFromParent.
// [main-thread] throughout.
#pragma once

#include "vst3/abi/View.h"
#include "vst3/base/Unknown.h"

namespace vessin::vst3 {

class PluginView : public RefCounted, public abi::IPlugView {
 public:
  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override;

  /// No platform type by default.
  abi::tresult isPlatformTypeSupported(abi::FIDString type) override;
  /// A supported type: the parent is kept, then attachedToParent; ok. Otherwise, or when
  /// attachedToParent could not use the parent (which is then forgotten), false.
  abi::tresult attached(void* parent, abi::FIDString type) override;
  /// The parent is forgotten, then removedFromParent; ok.
  abi::tresult removed() override;
  abi::tresult onWheel(float) override { return abi::kResultFalse; }
  abi::tresult onKeyDown(abi::char16, int16_t, int16_t) override { return abi::kResultFalse; }
  abi::tresult onKeyUp(abi::char16, int16_t, int16_t) override { return abi::kResultFalse; }
  /// The view rectangle; invalid argument for none.
  abi::tresult getSize(abi::ViewRect* size) override;
  /// Keeps the rectangle when one is given; ok.
  abi::tresult onSize(abi::ViewRect* newSize) override;
  abi::tresult onFocus(abi::TBool) override { return abi::kResultFalse; }
  /// Keeps the host's plug frame (null forgets it); ok.
  abi::tresult setFrame(abi::IPlugFrame* frame) override;
  abi::tresult canResize() override { return abi::kResultFalse; }
  abi::tresult checkSizeConstraint(abi::ViewRect*) override { return abi::kResultFalse; }

  const abi::ViewRect& rect() const { return rect_; }
  void* systemWindow() const { return systemWindow_; }
  abi::IPlugFrame* plugFrame() const { return plugFrame_.get(); }

 protected:
  PluginView() = default;
  ~PluginView() override = default;

  /// False when the view cannot show itself in the parent.
  virtual bool attachedToParent() { return true; }
  virtual void removedFromParent() {}

  abi::ViewRect rect_{0, 0, 0, 0};

 private:
  void* systemWindow_ = nullptr;
  IPtr<abi::IPlugFrame> plugFrame_;
};

}  // namespace vessin::vst3
