// Our declarations of the VST3 edit-controller side: the controller interfaces, the host's component
// handler, MIDI mapping, the parameter record and their constants.
#pragma once

#include "vst3/abi/Processing.h"

namespace vessin::vst3::abi {

using UnitID = int32_t;
using KnobMode = int32_t;
using CtrlNumber = int16_t;

inline constexpr UnitID kRootUnitId = 0;
// All 32 bits set, so no real parameter may have this value as its id.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

// The three String128 fields take 256 bytes each: title starts at 4, shortTitle at 260, units at
// 516 and stepCount at 772. The double then falls on 776, a multiple of 8, so no padding is
// needed.
struct ParameterInfo {
  enum Flags : int32_t {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // The number of steps, not of values: 0 is continuous, 1 a switch, and n gives n + 1 settings.
  int32_t stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32_t flags;
};

/// IComponentHandler::restartComponent flags.
enum RestartFlags : int32_t {
  // Each flag is one bit, so several changes can go in one restartComponent call: values and
  // titles together are 4 | 16 = 20.
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
};

/// MIDI controller numbers as IMidiMapping receives them; 128 and up are pseudo controllers.
enum ControllerNumbers : int16_t {
  kCtrlModWheel = 1,
  // MIDI controller numbers end at 127, so this and the next value cannot collide with a real one.
  kAfterTouch = 128,
  kPitchBend = 129,
};

// An edit is a bracket: beginEdit, then the performEdit calls, then endEdit for the same id, so
// that the host can treat one drag of a control as one gesture.
class IComponentHandler : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32_t flags) = 0;
};

// Derives from FUnknown, not from IComponentHandler, so a handler pointer must not be cast to it;
// it is obtained through queryInterface with this iid.
class IComponentHandler2 : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
  virtual tresult setDirty(TBool state) = 0;
  virtual tresult requestOpenEditor(FIDString name) = 0;
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
 public:
  static constexpr Iid iid = makeIid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  // Receives the processor's state, so that the controller's values can follow it; setState and
  // getState carry the controller's own.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
  virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
  virtual tresult setKnobMode(KnobMode mode) = 0;
  // With onlyCheck set, the call asks whether help exists and opens nothing.
  virtual tresult openHelp(TBool onlyCheck) = 0;
  virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IMidiMapping : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
  virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                              ParamID& id) = 0;
};

static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

}  // namespace vessin::vst3::abi
