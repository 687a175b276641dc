// The controller side, in place of the SDK's edit controller: parameter objects and their container,
// the host's component handler, edits passed on to it, and the default answers of IEditController and
// IEditController2. [main-thread] throughout.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "vst3/abi/Controller.h"
#include "vst3/base/ComponentBase.h"

namespace vessin::vst3 {

/// One host parameter: its information record and its normalised value (0..1).
class Parameter {
 public:
  explicit Parameter(const abi::ParameterInfo& info);
  virtual ~Parameter() = default;

  const abi::ParameterInfo& info() const { return info_; }
  /// Stores value clamped to 0..1; false when nothing changed. A non-finite value changes nothing.
  virtual bool setNormalized(abi::ParamValue value);
  virtual abi::ParamValue getNormalized() const { return value_; }

  /// The value text of a normalised value (default: the value with 4 decimals).
  virtual void toString(abi::ParamValue normalized, abi::char16* string) const;
  /// Reads a value text; false when it is not a number.
  virtual bool fromString(const abi::char16* string, abi::ParamValue& normalized) const;
  /// Plain and normalised values (default: the same number).
  virtual abi::ParamValue toPlain(abi::ParamValue normalized) const { return normalized; }
  virtual abi::ParamValue toNormalized(abi::ParamValue plain) const { return plain; }

 private:
  abi::ParameterInfo info_;
  abi::ParamValue value_;
};

/// The parameters in the order they were added, found by index or by id.
class ParameterContainer {
 public:
  Parameter* add(std::unique_ptr<Parameter> parameter);
  Parameter* byIndex(int32_t index) const;
  Parameter* byId(abi::ParamID id) const;
  int32_t count() const { return static_cast<int32_t>(list_.size()); }
  void removeAll();

 private:
  std::vector<std::unique_ptr<Parameter>> list_;
  std::unordered_map<abi::ParamID, size_t> index_;
};

class EditController : public ComponentBase, public abi::IEditController, public abi::IEditController2 {
 public:
  VESSIN_VST3_REFCOUNT
  abi::tresult queryInterface(const char* iid, void** obj) override;

  // IPluginBase
  abi::tresult initialize(abi::FUnknown* context) override;
  /// Removes the parameters and the component handler, then the base's terminate.
  abi::tresult terminate() override;

  // IEditController
  abi::tresult setComponentState(abi::IBStream* state) override;
  abi::tresult setState(abi::IBStream* state) override;
  abi::tresult getState(abi::IBStream* state) override;
  int32_t getParameterCount() override;
  abi::tresult getParameterInfo(int32_t paramIndex, abi::ParameterInfo& info) override;
  abi::tresult getParamStringByValue(abi::ParamID id, abi::ParamValue valueNormalized, abi::char16* string) override;
  abi::tresult getParamValueByString(abi::ParamID id, abi::char16* string, abi::ParamValue& valueNormalized) override;
  abi::ParamValue normalizedParamToPlain(abi::ParamID id, abi::ParamValue valueNormalized) override;
  abi::ParamValue plainParamToNormalized(abi::ParamID id, abi::ParamValue plainValue) override;
  /// 0 for an id without a parameter.
  abi::ParamValue getParamNormalized(abi::ParamID id) override;
  /// False for an id without a parameter.
  abi::tresult setParamNormalized(abi::ParamID id, abi::ParamValue value) override;
  abi::tresult setComponentHandler(abi::IComponentHandler* handler) override;
  abi::IPlugView* createView(abi::FIDString name) override;

  // IEditController2
  abi::tresult setKnobMode(abi::KnobMode mode) override;
  abi::tresult openHelp(abi::TBool onlyCheck) override;
  abi::tresult openAboutBox(abi::TBool onlyCheck) override;

  /// Edits passed on to the host's component handler; false without one.
  abi::tresult beginEdit(abi::ParamID id);
  abi::tresult performEdit(abi::ParamID id, abi::ParamValue valueNormalized);
  abi::tresult endEdit(abi::ParamID id);

  abi::IComponentHandler* componentHandler() const { return componentHandler_.get(); }
  /// The handler's second interface, when it offers one.
  abi::IComponentHandler2* componentHandler2() const { return componentHandler2_.get(); }

 protected:
  ParameterContainer parameters_;
  abi::KnobMode knobMode_ = 0;

 private:
  IPtr<abi::IComponentHandler> componentHandler_;
  IPtr<abi::IComponentHandler2> componentHandler2_;
};

}  // namespace vessin::vst3
