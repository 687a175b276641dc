// The VST3 edit controller of one plug-in instance, on the host's main thread: the 53 visible
// parameters with their value texts, MIDI mapping of the modulation wheel and pitch bend, the
// controller state (the presetter's selection and the window state), the component state handed
// over by the host, and the takes and display snapshots the processor sends. It pushes everything
// the window shows into the attached editor view.
#pragma once

#include "engine/DisplaySnapshot.h"
#include "engine/Take.h"
#include "presetter/PresetterState.h"
#include "ui/window/WindowState.h"
#include "vst3/EditorLink.h"
#include "vst3/abi/Messages.h"
#include "vst3/base/DataExchange.h"
#include "vst3/base/EditController.h"

namespace vessin::vst3 {

/// Largest controller state gathered from a stream (bytes beyond are not read).
inline constexpr size_t kControllerStateGather = 1024;

class Controller final : public EditController, public abi::IMidiMapping, public abi::IDataExchangeReceiver {
 public:
  /// [main-thread] A new controller, returned as its IEditController (one reference).
  static abi::FUnknown* createInstance(void* context);

  Controller();
  ~Controller() override;

  VESSIN_VST3_FORWARD_UNKNOWN(EditController)

  /// Registers the 53 visible parameters in table order.
  abi::tresult initialize(abi::FUnknown* context) override;
  /// Applies the processor's state pair by pair; the take part is not read.
  abi::tresult setComponentState(abi::IBStream* state) override;
  /// The "PRS1" chunk and the "WIN1" block; nothing changes when the chunk cannot be read.
  abi::tresult setState(abi::IBStream* state) override;
  abi::tresult getState(abi::IBStream* state) override;
  /// A non-finite value changes nothing; otherwise the base's answer, and the value the parameter
  /// now holds goes to the attached editor.
  abi::tresult setParamNormalized(abi::ParamID id, abi::ParamValue value) override;
  /// A new editor view (one reference) for the name "editor" exactly; null otherwise.
  abi::IPlugView* createView(abi::FIDString name) override;
  abi::tresult notify(abi::IMessage* message) override;

  // IMidiMapping: bus 0, any channel: the modulation wheel to Joystick Mod, pitch bend to Pitch Bend.
  abi::tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, abi::CtrlNumber number,
                                           abi::ParamID& id) override;

  // IDataExchangeReceiver: blocks are delivered on the main thread.
  void queueOpened(abi::DataExchangeUserContextID userContextID, uint32_t blockSize,
                   abi::TBool& dispatchOnBackgroundThread) override;
  void queueClosed(abi::DataExchangeUserContextID userContextID) override;
  void onDataExchangeBlocksReceived(abi::DataExchangeUserContextID userContextID, uint32_t numBlocks,
                                    abi::DataExchangeBlock* blocks, abi::TBool onBackgroundThread) override;

  /// The editor view attached to a parent window: recorded, and given the snapshot and both takes.
  void editorAttached(EditorLink* editor);
  /// The editor view removed from its parent, or destroyed without being removed.
  void editorRemoved(EditorLink* editor);
  void editorDestroyed(EditorLink* editor) { editorRemoved(editor); }

  /// True when the host offers no run loop (neither with this controller's context nor with the
  /// factory's), as it then offers the processor none either: the processor has no timer to send
  /// takes and snapshots, and an open window asks for them with pollProcessor.
  bool processorNeedsPolls() const;
  /// Sends "VessinPoll": the processor answers at once with what its timer would have sent.
  void pollProcessor();

  const ui::PresetterState& presetterState() const { return presetter_; }
  const ui::WindowState& windowState() const { return window_; }
  /// The editor's callbacks: keep the new state and mark the project dirty.
  void presetterChanged(const ui::PresetterState& state);
  void windowChanged(const ui::WindowState& state);

 private:
  friend struct ControllerInspector;  // tests look inside

  abi::tresult readTake(abi::IMessage* message, Take& into);
  void markDirty();

  EditorLink* editor_ = nullptr;
  DisplaySnapshot snapshot_;
  Take take_;
  Take recording_;
  ui::PresetterState presetter_;
  ui::WindowState window_;
  DataExchangeReceiverHandler dataExchangeReceiver_;
};

}  // namespace vessin::vst3
