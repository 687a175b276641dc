/*
 * Keeps the controller's parameters and answers the host's questions about them, while edits from
 * the plug-in's side go out to the host's component handler. Values are stored normalized, from 0
 * to 1, and converted to plain units for text or on request. ParameterContainer owns the
 * parameters in one list and finds them by position or, through a map, by id. The edit calls only
 * forward and leave the stored value alone, so a caller who wants it changed also calls
 * setParamNormalized.
 */
#include "vst3/base/EditController.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vst3/base/Strings.h"

namespace vessin::vst3 {

// The default is taken without clamping, so it must already lie between 0 and 1.
Parameter::Parameter(const abi::ParameterInfo& info) : info_(info), value_(info.defaultNormalizedValue) {}

bool Parameter::setNormalized(abi::ParamValue value) {
  // NaN would pass both range tests and differ from any stored value, so it has to be stopped
  // here. Infinities are refused too, not clamped.
  if (!std::isfinite(value)) return false;
  if (value > 1.0) value = 1.0;
  if (value < 0.0) value = 0.0;
  // True means that the stored value changed. With 1.0 stored, 1.7 is clamped to 1.0 and gives
  // false.
  if (value == value_) return false;
  value_ = value;
  return true;
}

void Parameter::toString(abi::ParamValue normalized, abi::char16* string) const {
  char text[64];
  std::snprintf(text, sizeof(text), "%.4f", toPlain(normalized));
  // The caller's buffer needs room for 128 characters. A plain value of 440 is written as
  // 440.0000.
  widen(text, string, 128);
}

bool Parameter::fromString(const abi::char16* string, abi::ParamValue& normalized) const {
  char text[64];
  narrow(string, text, sizeof(text));
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // otherwise count as a failure.
  errno = 0;
  const double plain = std::strtod(text, &end);
  // Text with no number at its start and values out of range, such as 1e999, are refused and leave
  // normalized untouched. Anything after the number is ignored, so "440 Hz" reads as 440.
  if (end == text || errno != 0) return false;
  normalized = toNormalized(plain);
  return true;
}

Parameter* ParameterContainer::add(std::unique_ptr<Parameter> parameter) {
  Parameter* p = parameter.get();
  // The size before the push is the new parameter's position. An id already present now leads to
  // the new parameter, while the old one stays in the list and can still be reached by position.
  index_[p->info().id] = list_.size();
  list_.push_back(std::move(parameter));
  // Still valid after the move, since only ownership passed to the list; it stays so until
  // removeAll.
  return p;
}

Parameter* ParameterContainer::byIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= list_.size()) return nullptr;
  return list_[static_cast<size_t>(index)].get();
}

Parameter* ParameterContainer::byId(abi::ParamID id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : list_[it->second].get();
}

void ParameterContainer::removeAll() {
  index_.clear();
  list_.clear();
}

abi::tresult EditController::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  if (answer<abi::IEditController>(this, iid, obj) || answer<abi::IEditController2>(this, iid, obj) ||
      answer<abi::IPluginBase, abi::IEditController>(this, iid, obj) ||
      answer<abi::IConnectionPoint>(this, iid, obj) || answer<abi::FUnknown, abi::IEditController>(this, iid, obj))
    return abi::kResultOk;
  return noInterface(obj);
}

abi::tresult EditController::initialize(abi::FUnknown* context) { return initializeBase(context); }

abi::tresult EditController::terminate() {
  parameters_.removeAll();
  // Without a handler the edit calls below answer false, so an edit after terminate does not reach
  // the host.
  componentHandler_.reset();
  componentHandler2_.reset();
  return terminateBase();
}

abi::tresult EditController::setComponentState(abi::IBStream*) { return abi::kNotImplemented; }
abi::tresult EditController::setState(abi::IBStream*) { return abi::kNotImplemented; }
abi::tresult EditController::getState(abi::IBStream*) { return abi::kNotImplemented; }
int32_t EditController::getParameterCount() { return parameters_.count(); }

abi::tresult EditController::getParameterInfo(int32_t paramIndex, abi::ParameterInfo& info) {
  const Parameter* p = parameters_.byIndex(paramIndex);
  if (p == nullptr) return abi::kResultFalse;
  info = p->info();
  return abi::kResultOk;
}

abi::tresult EditController::getParamStringByValue(abi::ParamID id, abi::ParamValue valueNormalized,
                                                   abi::char16* string) {
  const Parameter* p = parameters_.byId(id);
  if (p == nullptr || string == nullptr) return abi::kResultFalse;
  p->toString(valueNormalized, string);
  return abi::kResultOk;
}

abi::tresult EditController::getParamValueByString(abi::ParamID id, abi::char16* string,
                                                   abi::ParamValue& valueNormalized) {
  const Parameter* p = parameters_.byId(id);
  if (p == nullptr || string == nullptr) return abi::kResultFalse;
  return p->fromString(string, valueNormalized) ? abi::kResultOk : abi::kResultFalse;
}

abi::ParamValue EditController::normalizedParamToPlain(abi::ParamID id, abi::ParamValue valueNormalized) {
  const Parameter* p = parameters_.byId(id);
  // An unknown id gives the value back unconverted.
  return p != nullptr ? p->toPlain(valueNormalized) : valueNormalized;
}

abi::ParamValue EditController::plainParamToNormalized(abi::ParamID id, abi::ParamValue plainValue) {
  const Parameter* p = parameters_.byId(id);
  return p != nullptr ? p->toNormalized(plainValue) : plainValue;
}

abi::ParamValue EditController::getParamNormalized(abi::ParamID id) {
  const Parameter* p = parameters_.byId(id);
  // An unknown id gives 0.0, which cannot be told from a parameter that stands at 0.
  return p != nullptr ? p->getNormalized() : 0.0;
}

abi::tresult EditController::setParamNormalized(abi::ParamID id, abi::ParamValue value) {
  Parameter* p = parameters_.byId(id);
  if (p == nullptr) return abi::kResultFalse;
  // The result is dropped: ok tells the host that the id exists, not that the value changed.
  p->setNormalized(value);
  return abi::kResultOk;
}

abi::tresult EditController::setComponentHandler(abi::IComponentHandler* handler) {
  // Setting the same handler again skips the second query.
  if (componentHandler_.get() == handler) return abi::kResultOk;
  componentHandler_ = handler;
  // The second interface is optional, so componentHandler2_ can be empty while componentHandler_
  // is set.
  componentHandler2_ = IPtr<abi::IComponentHandler2>::query(handler);
  return abi::kResultOk;
}

// Null tells the host that there is no editor.
abi::IPlugView* EditController::createView(abi::FIDString) { return nullptr; }

abi::tresult EditController::setKnobMode(abi::KnobMode mode) {
  knobMode_ = mode;
  return abi::kResultOk;
}

abi::tresult EditController::openHelp(abi::TBool) { return abi::kResultFalse; }
abi::tresult EditController::openAboutBox(abi::TBool) { return abi::kResultFalse; }

// One gesture is beginEdit, then performEdit for each new value, then endEdit, all with the same
// id. The host uses the two ends to group the changes, for example when recording automation.
abi::tresult EditController::beginEdit(abi::ParamID id) {
  return componentHandler_ ? componentHandler_->beginEdit(id) : abi::kResultFalse;
}

abi::tresult EditController::performEdit(abi::ParamID id, abi::ParamValue valueNormalized) {
  return componentHandler_ ? componentHandler_->performEdit(id, valueNormalized) : abi::kResultFalse;
}

abi::tresult EditController::endEdit(abi::ParamID id) {
  return componentHandler_ ? componentHandler_->endEdit(id) : abi::kResultFalse;
}

}  // namespace vessin::vst3
