// The fake host's callbacks, event lists and streams.
#include "tests/clap/FakeHost.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "clap/Entry.h"
#include "clap/Plugin.h"

namespace vessin::clapplugin::test {
namespace {

// Plays the host's side of CLAP for the tests: callbacks that record what the plug-in does, event
// lists, byte streams, an audio block and a wrapper that owns one plug-in. The callbacks are
// lambdas without captures, since CLAP takes plain function pointers, and they find their object
// through host_data or ctx. Those pointers are set once in the constructors, so the objects have
// to stay at the address where they were built. A test sets up the host first, then the instance,
// then feeds it lists, streams or blocks and reads the recorded fields.
FakeHost& hostOf(const clap_host* host) { return *static_cast<FakeHost*>(host->host_data); }

}  // namespace

FakeHost::FakeHost() {
  host_ = {};
  host_.clap_version = CLAP_VERSION;
  host_.host_data = this;
  host_.name = "fake host";
  host_.vendor = "tests";
  host_.url = "";
  host_.version = "1";
  host_.get_extension = [](const clap_host* h, const char* id) -> const void* {
    FakeHost& self = hostOf(h);
    // Recorded before the offer flags are looked at, so a lookup that ends in null is seen too.
    self.extensionQueries_.emplace_back(id);
    // The flags are read at the time of the lookup. A test that withholds an extension must clear
    // its flag before it builds the PluginInstance, whose constructor runs init.
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0 && self.offerParams_) return &self.params_;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0 && self.offerState_) return &self.state_;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0 && self.offerGui_) return &self.gui_;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offerTimerSupport_) return &self.timerSupport_;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && self.offerFdSupport_) return &self.fdSupport_;
    return nullptr;
  };
  // These do nothing but are present, because a plug-in may call them without testing for null.
  host_.request_restart = [](const clap_host*) {};
  host_.request_process = [](const clap_host*) {};
  host_.request_callback = [](const clap_host*) {};
  params_.rescan = [](const clap_host* h, uint32_t flags) {
    ++hostOf(h).rescans_;
    hostOf(h).lastRescanFlags_ = flags;
  };
  params_.clear = [](const clap_host*, clap_id, uint32_t) {};
  params_.request_flush = [](const clap_host* h) { ++hostOf(h).flushRequests_; };
  state_.mark_dirty = [](const clap_host* h) { ++hostOf(h).dirtyMarks_; };
  gui_.resize_hints_changed = [](const clap_host* h) { ++hostOf(h).resizeHintsChanged_; };
  gui_.request_resize = [](const clap_host* h, uint32_t width, uint32_t height) {
    // The request is kept even when grantResize_ makes the answer false.
    hostOf(h).resizeRequests_.emplace_back(width, height);
    return hostOf(h).grantResize_;
  };
  gui_.request_show = [](const clap_host*) { return true; };
  gui_.request_hide = [](const clap_host*) { return true; };
  gui_.closed = [](const clap_host*, bool) {};
  // Ids come from a running counter, so one that was unregistered is not handed out again by it.
  timerSupport_.register_timer = [](const clap_host* h, uint32_t periodMs, clap_id* id) {
    FakeHost& self = hostOf(h);
    *id = self.nextTimer_++;
    self.timers_.emplace_back(*id, periodMs);
    return true;
  };
  timerSupport_.unregister_timer = [](const clap_host* h, clap_id id) {
    auto& timers = hostOf(h).timers_;
    const auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == id; });
    // An unknown id is refused, so a second unregister of the same timer returns false.
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
  };
  fdSupport_.register_fd = [](const clap_host* h, int fd, uint32_t flags) {
    hostOf(h).fds_.emplace_back(fd, flags);
    return true;
  };
  // Accepts the change without storing it; fds_ keeps the flags given at registration.
  fdSupport_.modify_fd = [](const clap_host*, int, uint32_t) { return true; };
  fdSupport_.unregister_fd = [](const clap_host* h, int fd) {
    auto& fds = hostOf(h).fds_;
    // Removes the first match alone: a descriptor registered twice stays listed once.
    const auto it = std::find_if(fds.begin(), fds.end(), [&](const auto& f) { return f.first == fd; });
    if (it == fds.end()) return false;
    fds.erase(it);
    return true;
  };
}

InputEvents::InputEvents() {
  list_.ctx = this;
  list_.size = [](const clap_input_events* l) {
    return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
  };
  list_.get = [](const clap_input_events* l, uint32_t index) -> const clap_event_header* {
    const auto& events = static_cast<const InputEvents*>(l->ctx)->events_;
    // An empty entry gives null just as an index past the end does, though size still counts it,
    // so a list can hold a null event.
    if (index >= events.size() || events[index].empty()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(events[index].data());
  };
}

namespace {

// size must be that of the whole event, not of the header, because a receiver uses it to tell how
// many bytes follow.
clap_event_header header(uint32_t size, uint32_t time, uint16_t type) {
  return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

clap_event_note note(uint16_t type, uint32_t time, int16_t key, double velocity, int32_t noteId) {
  clap_event_note e{};
  e.header = header(sizeof(e), time, type);
  e.note_id = noteId;
  e.port_index = 0;
  e.channel = 0;
  e.key = key;
  e.velocity = velocity;
  return e;
}

}  // namespace

void InputEvents::noteOn(uint32_t time, int16_t key, double velocity, int32_t noteId) {
  add(note(CLAP_EVENT_NOTE_ON, time, key, velocity, noteId));
}
void InputEvents::noteOff(uint32_t time, int16_t key, int32_t noteId) {
  add(note(CLAP_EVENT_NOTE_OFF, time, key, 0.0, noteId));
}
// The note id -1 is CLAP's "unspecified", so the choke is matched by port, channel and key.
void InputEvents::noteChoke(uint32_t time, int16_t key) { add(note(CLAP_EVENT_NOTE_CHOKE, time, key, 0.0, -1)); }

void InputEvents::param(uint32_t time, clap_id id, double value) {
  clap_event_param_value e{};
  e.header = header(sizeof(e), time, CLAP_EVENT_PARAM_VALUE);
  e.param_id = id;
  e.cookie = nullptr;
  // -1 in the note, port, channel and key fields is CLAP's wildcard: the value is for the
  // parameter as a whole. Zeros here would address key 0 on channel 0 instead.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  add(e);
}

void InputEvents::midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2) {
  clap_event_midi e{};
  e.header = header(sizeof(e), time, CLAP_EVENT_MIDI);
  e.port_index = 0;
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  add(e);
}

OutputEvents::OutputEvents() {
  list_.ctx = this;
  list_.try_push = [](const clap_output_events* l, const clap_event_header* h) {
    auto& self = *static_cast<OutputEvents*>(l->ctx);
    // At capacity_ the event is refused and not recorded, which lets a test play a host whose
    // queue is full.
    if (self.events_.size() >= self.capacity_) return false;
    // Copies what the tests look at, since the pushed event belongs to the plug-in and may be gone
    // after the call. The type is checked before each cast; other events keep the invalid id and
    // 0.0.
    Event e{h->type, h->time, h->size, h->flags, CLAP_INVALID_ID, 0.0};
    if (h->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value*>(h);
      e.paramId_ = v->param_id;
      e.value_ = v->value;
    } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) {
      e.paramId_ = reinterpret_cast<const clap_event_param_gesture*>(h)->param_id;
    }
    self.events_.push_back(e);
    return true;
  };
}

MemoryStream::MemoryStream() : MemoryStream(std::vector<uint8_t>{}) {}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  in_.ctx = this;
  in_.read = [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
    auto& self = *static_cast<MemoryStream*>(s->ctx);
    // A negative failAfter_ turns failures off and leaves the count alone. With 2, the calls
    // counted 0 and 1 work and the third and later ones return failValue_. Reads and writes share
    // the counter.
    if (self.failAfter_ >= 0 && self.calls_++ >= self.failAfter_) return self.failValue_;
    // chunk_ forces short reads: 10 bytes with a chunk of 4 arrive as 4, 4 and 2, then 0 marks the
    // end. A reader that expects everything from one call fails here.
    const size_t n = std::min<uint64_t>({size, self.chunk_, self.bytes_.size() - self.readPos_});
    // The guard keeps memcpy away from the null pointer an empty vector may return.
    if (n > 0) std::memcpy(buffer, self.bytes_.data() + self.readPos_, n);
    self.readPos_ += n;
    return static_cast<int64_t>(n);
  };
  out_.ctx = this;
  out_.write = [](const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t {
    auto& self = *static_cast<MemoryStream*>(s->ctx);
    if (self.failAfter_ >= 0 && self.calls_++ >= self.failAfter_) return self.failValue_;
    // Writes may be short as well; the caller has to send the rest again from where this one
    // stopped.
    const size_t n = std::min<uint64_t>(size, self.chunk_);
    const auto* p = static_cast<const uint8_t*>(buffer);
    self.bytes_.insert(self.bytes_.end(), p, p + n);
    return static_cast<int64_t>(n);
  };
}

// The fill of 7.0 makes samples that the plug-in did not write easy to tell from silence.
AudioBlock::AudioBlock(uint32_t frames, uint32_t channels)
    : frames_(frames), channels_(channels, std::vector<float>(frames, 7.0f)) {}

const clap_process* AudioBlock::record() {
  // Rebuilt on each call, so the pointers follow the channel vectors if a test has resized them.
  // The returned record points into this object and is overwritten by the next call.
  pointers_.clear();
  for (auto& c : channels_) pointers_.push_back(c.data());
  output_.data32 = pointers_.data();
  output_.data64 = nullptr;
  output_.channel_count = static_cast<uint32_t>(channels_.size());
  output_.latency = 0;
  // Starts with every channel marked constant, so a plug-in that leaves the mask untouched can be
  // noticed.
  output_.constant_mask = ~uint64_t{0};
  process_ = {};
  // In CLAP, -1 says that no steady time is available.
  process_.steady_time = -1;
  process_.frames_count = frames_;
  process_.transport = transport_;
  process_.audio_inputs = nullptr;
  process_.audio_inputs_count = 0;
  process_.audio_outputs = hasOutput_ ? &output_ : nullptr;
  process_.audio_outputs_count = hasOutput_ ? 1 : 0;
  process_.in_events = in_.list();
  process_.out_events = out_.list();
  return &process_;
}

clap_event_transport makeTransport(uint32_t flags, double tempo, double beats, double barStart, uint16_t num,
                                   uint16_t denom) {
  clap_event_transport t{};
  t.header = {sizeof(t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  t.flags = flags;
  t.tempo = tempo;
  // Beat times are fixed-point with a factor of 2^31, so 1.5 beats become 3221225472. Rounding
  // avoids losing a unit when the product falls just below a whole number.
  t.song_pos_beats = static_cast<clap_beattime>(std::llround(beats * static_cast<double>(CLAP_BEATTIME_FACTOR)));
  t.bar_start = static_cast<clap_beattime>(std::llround(barStart * static_cast<double>(CLAP_BEATTIME_FACTOR)));
  t.tsig_num = num;
  t.tsig_denom = denom;
  return t;
}

const clap_plugin_factory* pluginFactory() {
  // The static runs init once per process. If it returns false, that result is kept and every
  // later call throws as well, without another try.
  static bool initialised = clap_entry.init("/fake/path/Vessin Kova.clap");
  if (!initialised) throw std::runtime_error("clap_entry.init failed");
  return static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

PluginInstance::PluginInstance(FakeHost& host) {
  const clap_plugin_factory* factory = pluginFactory();
  plugin_ = factory->create_plugin(factory, host.host(), factory->get_plugin_descriptor(factory, 0)->id);
  if (plugin_ == nullptr || !plugin_->init(plugin_)) throw std::runtime_error("create_plugin failed");
}

// Destroys without deactivating, so a test that activates the plug-in has to deactivate it before
// the instance goes out of scope.
PluginInstance::~PluginInstance() { plugin_->destroy(plugin_); }

Plugin& PluginInstance::object() const { return Plugin::from(plugin_); }

void PluginInstance::flush(const InputEvents* in, const OutputEvents* out) const {
  // A null list is handed on as null, so tests can flush with one side absent.
  params()->flush(plugin_, in != nullptr ? in->list() : nullptr, out != nullptr ? out->list() : nullptr);
}

const clap_plugin_params* PluginInstance::params() const {
  return static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
}
const clap_plugin_state* PluginInstance::state() const {
  return static_cast<const clap_plugin_state*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
}

double PluginInstance::value(clap_id id) const {
  double v = -12345.0;
  // Throws on refusal, so a test cannot mistake the preset number for a parameter value.
  if (!params()->get_value(plugin_, id, &v)) throw std::runtime_error("get_value failed");
  return v;
}

std::string PluginInstance::text(clap_id id, double value, uint32_t capacity) const {
  // The additional byte keeps the vector non-empty, so capacity 0 still comes with a real pointer
  // while the plug-in is told the true capacity.
  std::vector<char> buffer(capacity + 1, '#');
  // A marker text, so that a refusal differs from a success with an empty text.
  if (!params()->value_to_text(plugin_, id, value, buffer.data(), capacity)) return "<false>";
  return buffer.data();
}

std::vector<uint8_t> PluginInstance::save() const {
  MemoryStream stream;
  if (!state()->save(plugin_, stream.out())) throw std::runtime_error("save failed");
  return stream.bytes_;
}

// Works on a copy of the bytes and returns the plug-in's answer, so tests can expect a refusal;
// save throws instead.
bool PluginInstance::load(const std::vector<uint8_t>& bytes) const {
  MemoryStream stream(bytes);
  return state()->load(plugin_, stream.in());
}

}  // namespace vessin::clapplugin::test
