// One instance of the instrument in a CLAP host: the plug-in record the host calls, the host's
// extensions, the engine, the store of normalised parameter values that host, state and window
// share, and everything that carries data between the main thread, the audio thread and the window
// (two handoffs, the panel's edit ring, the published display snapshot).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "clap/GuiRunLoop.h"
#include "clap/ParamEditRing.h"
#include "clap/SnapshotBuffer.h"
#include "clap/abi/Abi.h"
#include "common/AtomicHandoff.h"
#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "engine/PostedTake.h"
#include "engine/Transport.h"
#include "params/ParamTable.h"
#include "presetter/PresetterState.h"
#include "ui/window/WindowState.h"

namespace vessin::ui {
class PanelWindow;
struct WindowHost;
}  // namespace vessin::ui

namespace vessin::clapplugin {

/// Capacity of one block's (or one flush's) event list; what does not fit is dropped.
inline constexpr int32_t kMaxBlockEvents = 4096;

class Plugin {
 public:
  /// [main-thread] Table defaults, 48 kHz until activated; host extensions are looked up in init().
  explicit Plugin(const clap_host* host);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  /// The record handed to the host; its plugin_data points back here.
  const clap_plugin* clapPlugin() const { return &plugin_; }
  /// [thread-safe] The Plugin behind a record this module created.
  static Plugin& from(const clap_plugin* plugin) { return *static_cast<Plugin*>(plugin->plugin_data); }

  /// [main-thread] Looks up the host's params, posix-fd-support, timer-support, state and gui extensions.
  bool init();
  /// [thread-safe] The extension record for id, or null.
  const void* extension(const char* id) const;

  /// [main-thread] Prepares the engine for sampleRate, keeps the committed take and pushes every
  /// stored value. Refuses (false, nothing changed) a rate that is not finite and positive.
  /// Allocates; never while processing.
  bool activate(double sampleRate);
  /// [main-thread]
  void deactivate();
  /// [audio-thread] One block: posted parameters and take, host events and panel edits, transport,
  /// render, reports of engine-driven values, snapshot. Always CLAP_PROCESS_CONTINUE. Allocates nothing.
  clap_process_status process(const clap_process& process);
  /// [audio-thread while active, main-thread otherwise] Applies parameter events outside a block
  /// and echoes the panel's edits to the host.
  void flush(const clap_input_events* in, const clap_output_events* out);

  /// [main-thread] The host value of a visible parameter: plain whole number for stepped rows,
  /// normalised otherwise. False for id 22 and ids above 53.
  bool hostValue(clap_id id, double& value) const;
  /// [main-thread] Engine latency in host samples: lround(0.5 × decimator centre); 0 before the
  /// first activation.
  uint32_t latencySamples() const;

  /// [main-thread] Writes the whole instance state; true only when every byte was written.
  bool saveState(const clap_ostream* stream);
  /// [main-thread] Reads a state into a temporary and applies it only when it is sound; false and
  /// nothing changed otherwise.
  bool loadState(const clap_istream* stream);

  /// [main-thread] One panel gesture (0 begin, 1 perform with its normalised value, 2 end): a
  /// perform is stored at once, every gesture goes into the edit ring (dropped when the ring is
  /// full), and the host is asked to flush. Ids that no host sees and non-finite values are ignored.
  void editParam(int32_t id, double normalized, uint8_t gesture);
  /// [main-thread, allocates] Posts take (with its blob bytes) to the audio thread; the state
  /// writer saves these bytes until the audio thread has installed it.
  void postTake(std::unique_ptr<PostedTake> take, std::vector<uint8_t> blob);

  // ---- the window (PluginGui.cpp), all [main-thread] ------------------------------------------
  /// gui create: a window for the embedded api "x11" (not floating); true without a second window
  /// when one exists. Resets the markers of what the tick pushed last.
  bool createGui(const char* api, bool floating);
  /// gui destroy and the plug-in's destruction: the window is taken out of the host's and deleted.
  void destroyGui();
  /// gui get_size: the window's size, or that of window_ at the system display scale.
  void guiSize(uint32_t& width, uint32_t& height) const;
  /// gui get_resize_hints: free resizing with the aspect ratio of the requested layout.
  void guiResizeHints(clap_gui_resize_hints& hints) const;
  /// gui adjust_size: a proposed size fitted to the window's size rules.
  void guiAdjustSize(uint32_t& width, uint32_t& height) const;
  /// gui set_size: false without a window.
  bool guiSetSize(uint32_t width, uint32_t height);
  /// gui show and hide: nothing is drawn while the host hides the window.
  void guiSetShown(bool shown);
  /// gui set_parent: false without a window, for a parent of another api, or one it cannot use.
  bool guiSetParent(const clap_window* parent);
  /// The window's callbacks into this plug-in, built anew for each window.
  ui::WindowHost windowHost();
  /// The window timer's tick: pushes changed values, the newest snapshot and changed takes.
  void tickEditor();
  /// The host's on_timer and on_fd, forwarded to the window.
  void onTimer(clap_id id) const { guiRunLoop_.timerFired(id); }
  void onFd(int fd) const { guiRunLoop_.fdReady(fd); }
  /// The open window, or null.
  ui::PanelWindow* panelWindow() const { return panelWindow_.get(); }

  /// [any-thread, lock-free] Normalised value of any ParamId 0..53 as host, state and window see it.
  double paramValue(int32_t id) const { return paramValues_[id].load(std::memory_order_relaxed); }
  /// [main-thread] The presetter selection and window state saved with the instance.
  const ui::PresetterState& presetterState() const { return presetter_; }
  const ui::WindowState& windowState() const { return window_; }
  /// [audio-thread] The transport the engine got in the last block, null when it got none.
  const Transport* lastTransport() const { return blockHasTransport_ ? &transport_ : nullptr; }
  /// [any-thread] The published display snapshot (the window's tick reads it).
  const SnapshotBuffer& liveSnapshot() const { return liveSnapshot_; }

 private:
  friend struct PluginInspector;  // tests look inside

  void setParamValue(int32_t id, double normalized) {
    paramValues_[id].store(normalized, std::memory_order_relaxed);
  }
  // Audio-thread pieces of process and flush (PluginProcess.cpp).
  void applyPendingParams();
  void installPendingTake();
  void collectHostEvents(const clap_input_events* in);
  void drainEditRing(const clap_output_events* out);
  void appendEvent(const EngineEvent& event);
  void appendParamEvent(int32_t id, double normalized);
  void sortEvents();
  const Transport* readTransport(const clap_event_transport* transport);
  void reportParam(int32_t id, double plain, const clap_output_events* out);
  void publishSnapshot();

  clap_plugin plugin_;
  const clap_host* host_;
  const clap_host_params* hostParams_ = nullptr;
  const clap_host_posix_fd_support* hostPosixFdSupport_ = nullptr;
  const clap_host_state* hostState_ = nullptr;
  const clap_host_gui* hostGui_ = nullptr;
  const clap_host_timer_support* hostTimerSupport_ = nullptr;
  std::atomic<uint8_t> active_{0};
  double sampleRate_ = 48000.0;
  Engine engine_;
  std::array<std::atomic<double>, kParamCount> paramValues_;
  std::array<EngineEvent, kMaxBlockEvents> events_{};
  int32_t eventCount_ = 0;
  Transport transport_;
  bool blockHasTransport_ = false;
  AtomicHandoff<ParamList> pendingParams_;
  AtomicHandoff<PostedTake> pendingTake_;
  std::vector<uint8_t> takeBlob_;
  std::atomic<uint64_t> takesPosted_{0};
  std::atomic<uint64_t> takeInstalled_{0};
  ParamEditRing editRing_;
  SnapshotBuffer liveSnapshot_;
  double framesSinceSnapshot_ = 0.0;
  int32_t lastSnapshotState_ = -1;
  ui::PresetterState presetter_;
  ui::WindowState window_;
  uint8_t reportedLayout_ = 0;
  // Window side: the run loop outlives the window, which unregisters from it.
  GuiRunLoop guiRunLoop_;
  std::unique_ptr<ui::PanelWindow> panelWindow_;
  std::unique_ptr<DisplaySnapshot> snapshot_;
  std::array<double, kParamCount> shownValues_{};
  uint32_t snapshotSeqSeen_ = 0;
  uint64_t takeGenerationSeen_ = UINT64_MAX;
  int32_t recordingCountSeen_ = -1;
  Take take_;
  Take recording_;
  // Scratch for the stable sort of events_ (no allocation on the audio thread).
  std::array<EngineEvent, kMaxBlockEvents> sortScratch_{};
};

}  // namespace vessin::clapplugin
