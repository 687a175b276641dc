// A small fake CLAP host for the plug-in tests: our own clap_host with the params, state and gui
// host extensions (counting the plug-in's calls), vector-backed event lists, memory streams, and a
// helper that creates the plug-in through clap_entry and its factory only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap/abi/Abi.h"

namespace vessin::clapplugin {
class Plugin;
}

namespace vessin::clapplugin::test {

/// Our host record and the callbacks the plug-in may call back into. Which extensions it offers
/// can be switched off per test.
class FakeHost {
 public:
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  const clap_host* host() const { return &host_; }

  bool offerParams_ = true;
  bool offerState_ = true;
  bool offerGui_ = true;
  int rescans_ = 0;
  uint32_t lastRescanFlags_ = 0;
  int flushRequests_ = 0;
  int dirtyMarks_ = 0;
  std::vector<std::string> extensionQueries_;

  // The gui extension: resize requests are logged and granted unless grantResize_ is false.
  int resizeHintsChanged_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> resizeRequests_;
  bool grantResize_ = true;

  // "clap.timer-support" and "clap.posix-fd-support" (off unless a test offers them).
  bool offerTimerSupport_ = false;
  bool offerFdSupport_ = false;
  std::vector<std::pair<clap_id, uint32_t>> timers_;  ///< registered (id, period ms)
  std::vector<std::pair<int, uint32_t>> fds_;         ///< registered (fd, flags)

 private:
  clap_host host_;
  clap_host_params params_;
  clap_host_state state_;
  clap_host_gui gui_;
  clap_host_timer_support timerSupport_;
  clap_host_posix_fd_support fdSupport_;
  clap_id nextTimer_ = 100;
};

/// Input events copied into one byte buffer each, in the order they were added.
class InputEvents {
 public:
  InputEvents();
  const clap_input_events* list() const { return &list_; }

  void noteOn(uint32_t time, int16_t key, double velocity, int32_t noteId = -1);
  void noteOff(uint32_t time, int16_t key, int32_t noteId = -1);
  void noteChoke(uint32_t time, int16_t key);
  void param(uint32_t time, clap_id id, double value);
  void midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2);
  /// Any record: the bytes of event are copied as given (header.size decides nothing here).
  template <typename E>
  void add(const E& event) {
    std::vector<uint8_t> bytes(sizeof(E));
    std::memcpy(bytes.data(), &event, sizeof(E));
    events_.push_back(std::move(bytes));
  }
  /// A null entry in the list (a host bug the plug-in must survive).
  void addNull() { events_.emplace_back(); }
  void clear() { events_.clear(); }
  size_t size() const { return events_.size(); }

 private:
  std::vector<std::vector<uint8_t>> events_;
  clap_input_events list_;
};

/// What the plug-in pushed, copied; try_push fails after capacity_ events when set.
class OutputEvents {
 public:
  OutputEvents();
  const clap_output_events* list() const { return &list_; }

  struct Event {
    uint16_t type_;
    uint32_t time_;
    uint32_t size_;
    uint32_t flags_;
    clap_id paramId_;
    double value_;  ///< param value events only
  };
  std::vector<Event> events_;
  size_t capacity_ = SIZE_MAX;

  void clear() { events_.clear(); }

 private:
  clap_output_events list_;
};

/// A byte stream for state: reads hand out at most chunk_ bytes a call; writes accept at most
/// chunk_ bytes a call; failAfter_ calls, the stream returns failValue_ instead.
class MemoryStream {
 public:
  MemoryStream();
  explicit MemoryStream(std::vector<uint8_t> bytes);
  const clap_istream* in() const { return &in_; }
  const clap_ostream* out() const { return &out_; }

  std::vector<uint8_t> bytes_;
  size_t readPos_ = 0;
  size_t chunk_ = SIZE_MAX;
  int failAfter_ = -1;  ///< -1: never fails
  int64_t failValue_ = -1;
  int calls_ = 0;

 private:
  clap_istream in_;
  clap_ostream out_;
};

/// One block as a host hands it over: a stereo 32-bit output (or none), the input and output event
/// lists and an optional transport.
class AudioBlock {
 public:
  explicit AudioBlock(uint32_t frames, uint32_t channels = 2);
  /// The process record, pointing at this block's buffers and lists.
  const clap_process* record();

  uint32_t frames_;
  std::vector<std::vector<float>> channels_;
  InputEvents in_;
  OutputEvents out_;
  const clap_event_transport* transport_ = nullptr;
  bool hasOutput_ = true;
  clap_audio_buffer output_{};

 private:
  std::vector<float*> pointers_;
  clap_process process_{};
};

/// A transport record with the given flags; positions in beats.
clap_event_transport makeTransport(uint32_t flags, double tempo, double beats, double barStart, uint16_t num,
                                   uint16_t denom);

/// The one module entry, its factory and a plug-in created through it.
const clap_plugin_factory* pluginFactory();

/// A plug-in created through clap_entry and initialised; destroyed with the object.
class PluginInstance {
 public:
  explicit PluginInstance(FakeHost& host);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const clap_plugin* plugin() const { return plugin_; }
  /// The C++ object behind the record, for the window's seam (panel edits, published snapshot).
  Plugin& object() const;
  bool activate(double sampleRate) const { return plugin_->activate(plugin_, sampleRate, 1, 4096); }
  void deactivate() const { plugin_->deactivate(plugin_); }
  clap_process_status process(AudioBlock& block) const { return plugin_->process(plugin_, block.record()); }
  void flush(const InputEvents* in, const OutputEvents* out) const;
  const clap_plugin_params* params() const;
  const clap_plugin_state* state() const;

  /// Host value of a parameter through get_value.
  double value(clap_id id) const;
  /// value_to_text through the params extension.
  std::string text(clap_id id, double value, uint32_t capacity = 256) const;
  /// Saves through the state extension into fresh memory.
  std::vector<uint8_t> save() const;
  /// Loads bytes through the state extension.
  bool load(const std::vector<uint8_t>& bytes) const;

 private:
  const clap_plugin* plugin_ = nullptr;
};

}  // namespace vessin::clapplugin::test
