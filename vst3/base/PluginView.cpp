/*
 * Keeps the rectangle, parent window and plug frame a host hands to a view, and leaves showing it
 * to derived classes. As no platform type is accepted here, attached fails until a subclass
 * overrides isPlatformTypeSupported.
 */
#include "vst3/base/PluginView.h"

namespace vessin::vst3 {

abi::tresult PluginView::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  if (answer<abi::IPlugView>(this, iid, obj) || answer<abi::FUnknown, abi::IPlugView>(this, iid, obj))
    return abi::kResultOk;
  return noInterface(obj);
}

abi::tresult PluginView::isPlatformTypeSupported(abi::FIDString) { return abi::kResultFalse; }

abi::tresult PluginView::attached(void* parent, abi::FIDString type) {
  if (isPlatformTypeSupported(type) != abi::kResultTrue) return abi::kResultFalse;
  // Set before the hook runs, so attachedToParent can already read systemWindow().
  systemWindow_ = parent;
  if (attachedToParent()) return abi::kResultOk;
  systemWindow_ = nullptr;
  return abi::kResultFalse;
}

abi::tresult PluginView::removed() {
  systemWindow_ = nullptr;
  removedFromParent();
  return abi::kResultOk;
}

abi::tresult PluginView::getSize(abi::ViewRect* size) {
  if (size == nullptr) return abi::kInvalidArgument;
  *size = rect_;
  return abi::kResultOk;
}

abi::tresult PluginView::onSize(abi::ViewRect* newSize) {
  if (newSize != nullptr) rect_ = *newSize;
  return abi::kResultOk;
}

abi::tresult PluginView::setFrame(abi::IPlugFrame* frame) {
  // The raw pointer becomes an IPtr, which references the new frame and releases the old one.
  plugFrame_ = frame;
  return abi::kResultOk;
}

}  // namespace vessin::vst3
