// One audio block and the parameter flush: posted parameter lists and takes, the host's events and
// the panel's edits as EngineEvents, the transport, rendering, reports of the values the engine
// changed itself, and the display snapshot. Everything here runs on the audio thread (flush also on
// the main thread while inactive) and allocates nothing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "clap/HostValue.h"
#include "clap/Plugin.h"
#include "engine/EventOrder.h"

namespace vessin::clapplugin {
namespace {

// Events the host may place anywhere in (or beyond) the block; the engine applies late ones after
// its last sample.
int32_t sampleOffset(uint32_t time) {
  // The clamp comes before the cast because a large unsigned time would turn negative: 3000000000
  // becomes 2147483647 here, not -1294967296, so the event stays late instead of moving ahead of
  // all others.
  return static_cast<int32_t>(std::min<uint32_t>(time, std::numeric_limits<int32_t>::max()));
}

EngineEvent noteEvent(uint32_t time, bool on, int pitch, int32_t noteId, double velocity) {
  EngineEvent e;
  e.offset_ = sampleOffset(time);
  e.kind_ = on ? EngineEvent::noteOn : EngineEvent::noteOff;
  e.pitch_ = static_cast<int16_t>(pitch);
  e.noteId_ = noteId;
  e.velocity_ = static_cast<float>(velocity);
  return e;
}

template <typename E>
const E* eventAs(const clap_event_header* header) {
  // The header's size says how many bytes the event really has. A shorter one than E yields null,
  // and the callers drop it instead of reading past its end.
  return header->size >= sizeof(E) ? reinterpret_cast<const E*>(header) : nullptr;
}

void pushParamValue(const clap_output_events* out, int32_t id, double hostValue) {
  if (out == nullptr || out->try_push == nullptr) return;
  clap_event_param_value e{};
  e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = static_cast<clap_id>(id);
  e.cookie = nullptr;
  // In CLAP, -1 in these four fields is the wildcard: the value applies to the parameter as a
  // whole, not to one note, port, channel or key.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = hostValue;
  out->try_push(out, &e.header);
}

void pushGesture(const clap_output_events* out, int32_t id, bool begin) {
  if (out == nullptr || out->try_push == nullptr) return;
  clap_event_param_gesture e{};
  e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID,
              begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, 0};
  e.param_id = static_cast<clap_id>(id);
  out->try_push(out, &e.header);
}

}  // namespace

// Posted state goes in first, so a parameter event of this block acts on top of a freshly loaded
// list. Collecting and draining only queue events for the engine, and sorting must follow both.
// The engine's own changes can be reported only after it has run.
clap_process_status Plugin::process(const clap_process& process) {
  applyPendingParams();
  installPendingTake();
  eventCount_ = 0;
  collectHostEvents(process.in_events);
  drainEditRing(process.out_events);
  sortEvents();
  const Transport* transport = readTransport(process.transport);
  blockHasTransport_ = transport != nullptr;

  const uint32_t frames = std::min<uint32_t>(process.frames_count, std::numeric_limits<int32_t>::max());
  clap_audio_buffer* output = process.audio_outputs_count > 0 ? process.audio_outputs : nullptr;
  // Rendering needs at least one frame and two 32-bit float channels. Without them the engine is
  // still called with zero frames, so that the queued events and the transport reach it.
  const bool render = frames > 0 && output != nullptr && output->channel_count >= 2 && output->data32 != nullptr &&
                      output->data32[0] != nullptr && output->data32[1] != nullptr;
  if (render) {
    engine_.process(events_.data(), eventCount_, output->data32[0], output->data32[1], static_cast<int>(frames),
                    transport);
    // A set bit would tell the host that a channel holds one value throughout the block.
    output->constant_mask = 0;
  } else {
    engine_.process(events_.data(), eventCount_, nullptr, nullptr, 0, transport);
  }

  if (engine_.reportIntervals_ != 0) {
    // The flag covers both intervals, so both are reported even when only one of them moved. It
    // may also have been set during an earlier active flush.
    engine_.reportIntervals_ = 0;
    reportParam(seqOsc2Interval, engine_.reportedOsc2Interval_, process.out_events);
    reportParam(seqOsc3Interval, engine_.reportedOsc3Interval_, process.out_events);
  }
  if (engine_.reportSeqMode_ != 0) {
    engine_.reportSeqMode_ = 0;
    reportParam(seqMode, 1.0, process.out_events);
  }
  framesSinceSnapshot_ += frames;
  publishSnapshot();
  // The host is asked to keep calling even without new events, since the take player can sound on
  // its own.
  return CLAP_PROCESS_CONTINUE;
}

// Handles parameter traffic outside a block. While active it runs the engine for zero frames with
// no transport; while inactive it sets the engine's parameters directly, in queue order, so a
// panel edit wins over a host event for the same parameter.
void Plugin::flush(const clap_input_events* in, const clap_output_events* out) {
  eventCount_ = 0;
  collectHostEvents(in);
  drainEditRing(out);
  if (active_.load() == 0) {
    // No audio runs: parameter changes apply at once, notes have nowhere to go.
    for (int32_t k = 0; k < eventCount_; ++k) {
      const EngineEvent& e = events_[k];
      if (e.kind_ == EngineEvent::paramChange) engine_.setParameter(e.paramId_, e.value_);
    }
    return;
  }
  // The events collected above are still only queued, so the posted list reaches the engine before
  // them here as well.
  applyPendingParams();
  installPendingTake();
  sortEvents();
  // Report flags the engine sets here stay set until the next process reports them.
  engine_.process(events_.data(), eventCount_, nullptr, nullptr, 0, nullptr);
}

void Plugin::applyPendingParams() {
  ParamList* list = pendingParams_.take();
  if (list == nullptr) return;
  for (const ParamList::Pair& pair : list->pairs_) {
    if (!isParamId(pair.id_)) continue;
    const int32_t id = static_cast<int32_t>(pair.id_);
    // The list holds normalized values, while the engine takes plain ones. The stored values need
    // no update, because loadState wrote them before it posted the list.
    engine_.setParameter(id, paramTable[id].toPlain(pair.value_));
  }
  pendingParams_.retire(list);
}

void Plugin::installPendingTake() {
  PostedTake* posted = pendingTake_.take();
  if (posted == nullptr) return;
  engine_.recorder_.setTake(posted->take_);
  // The number is published only after setTake. saveState compares it with takesPosted_ and, when
  // they match, copies the recorder's take; the reverse order could make it save the previous one.
  // With 3 installed and 4 posted it writes takeBlob_ instead. The number must also be read before
  // retire gives the object away.
  takeInstalled_.store(posted->postNumber);
  pendingTake_.retire(posted);
}

void Plugin::appendEvent(const EngineEvent& event) {
  // The array has a fixed size because the audio thread must not allocate; events past
  // kMaxBlockEvents are dropped. Host events are queued before panel edits, so they get the room
  // first.
  if (eventCount_ < kMaxBlockEvents) events_[eventCount_++] = event;
}

void Plugin::appendParamEvent(int32_t id, double normalized) {
  EngineEvent e;
  e.kind_ = EngineEvent::paramChange;
  e.paramId_ = id;
  e.value_ = paramTable[id].toPlain(normalized);
  appendEvent(e);
}

void Plugin::collectHostEvents(const clap_input_events* in) {
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
  const uint32_t count = in->size(in);
  for (uint32_t k = 0; k < count; ++k) {
    const clap_event_header* header = in->get(in, k);
    // Type numbers have a meaning only within their event space, so another space's event could
    // otherwise pass for a note or a parameter.
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    switch (header->type) {
      case CLAP_EVENT_NOTE_ON:
      case CLAP_EVENT_NOTE_OFF:
      case CLAP_EVENT_NOTE_CHOKE: {
        const auto* note = eventAs<clap_event_note>(header);
        if (note == nullptr || note->key < 0 || note->key > 127) break;
        // A choke is queued as an ordinary note-off.
        appendEvent(noteEvent(header->time, header->type == CLAP_EVENT_NOTE_ON, note->key, note->note_id,
                              note->velocity));
        break;
      }
      case CLAP_EVENT_PARAM_VALUE: {
        const auto* param = eventAs<clap_event_param_value>(header);
        if (param == nullptr || !isVisibleParamId(param->param_id) || !std::isfinite(param->value)) break;
        const auto id = static_cast<int32_t>(param->param_id);
        const double normalized = normalizedFromHost(paramTable[id], param->value);
        // The normalized value is stored at once for saveState and the editor tick, while the
        // engine gets the plain value at the event's own offset.
        setParamValue(id, normalized);
        EngineEvent e;
        e.offset_ = sampleOffset(header->time);
        e.paramId_ = id;
        e.value_ = paramTable[id].toPlain(normalized);
        appendEvent(e);
        break;
      }
      case CLAP_EVENT_MIDI: {
        const auto* midi = eventAs<clap_event_midi>(header);
        if (midi == nullptr) break;
        // The channel bits are masked off, so messages on all 16 channels are treated alike.
        const uint8_t status = midi->data[0] & 0xF0;
        const uint8_t d1 = midi->data[1] & 0x7F;
        const uint8_t d2 = midi->data[2] & 0x7F;
        // Tested on the raw byte, since the mask above would turn an invalid 200 into key 72.
        const bool keyInRange = midi->data[1] <= 127;
        // A note-on with velocity 0 is a note-off in MIDI and falls through to the next branch.
        // MIDI carries no note id, hence the -1.
        if (status == 0x90 && d2 > 0) {
          if (keyInRange) appendEvent(noteEvent(header->time, true, d1, -1, d2 / 127.0));
        } else if (status == 0x80 || status == 0x90) {
          if (keyInRange) appendEvent(noteEvent(header->time, false, d1, -1, 0.0));
        } else if (status == 0xB0 && d1 == 1) {
          // The modulation wheel drives Joystick Mod.
          const double normalized = d2 / 127.0;
          setParamValue(joystickMod, normalized);
          EngineEvent e;
          e.offset_ = sampleOffset(header->time);
          e.paramId_ = joystickMod;
          // Stored and engine value are the same number, which holds only while this row's plain
          // range is 0 to 1.
          e.value_ = normalized;
          appendEvent(e);
        } else if (status == 0xE0) {
          // 14-bit bend over the Pitch Bend row's -5..+5 semitones; 8192 lands just above 0.
          const double normalized = (d2 * 128.0 + d1) / 16383.0;
          setParamValue(pitchBend, normalized);
          EngineEvent e;
          e.offset_ = sampleOffset(header->time);
          e.paramId_ = pitchBend;
          // Bend 0 gives -5, 16383 gives +5, and 8192 gives about 0.0003. The range is written out
          // here, so it has to match the row's limits in paramTable.
          e.value_ = normalized * 10.0 - 5.0;
          appendEvent(e);
        }
        break;
      }
      default:
        break;
    }
  }
}

// Hands the panel's edits to the engine and the host in the order they were made, so the host sees
// gesture begin, values, gesture end. Kind 0 begins a gesture, 1 carries a normalized value, and
// anything else ends the gesture.
void Plugin::drainEditRing(const clap_output_events* out) {
  ParamEdit edit;
  while (editRing_.tryPop(edit)) {
    if (!isVisibleParamId(edit.id_)) continue;
    const auto id = static_cast<int32_t>(edit.id_);
    if (edit.kind_ == 1) {
      setParamValue(id, edit.value_);
      appendParamEvent(id, edit.value_);
      pushParamValue(out, id, hostFromNormalized(paramTable[id], edit.value_));
    } else {
      pushGesture(out, id, edit.kind_ == 0);
    }
  }
}

// Panel edits are appended behind the host's events whatever their offsets, so the list is not in
// time order until this runs. The scratch array is a member, which spares an allocation.
void Plugin::sortEvents() { sortEngineEvents(events_.data(), eventCount_, sortScratch_.data()); }

const Transport* Plugin::readTransport(const clap_event_transport* host) {
  // Null means the host gave no transport at all, which process records in blockHasTransport_; a
  // transport without a usable position comes back as the stopped default instead.
  if (host == nullptr) return nullptr;
  transport_ = Transport{};  // stopped at beat 0, 120 beats per minute, bar start 0, 4/4
  const uint32_t needed = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
  // A tempo that is not a finite positive number counts as no musical position at all.
  if ((host->flags & needed) != needed || !std::isfinite(host->tempo) || !(host->tempo > 0.0)) return &transport_;
  // CLAP gives beat positions as fixed-point integers; dividing by the factor turns them into
  // beats.
  const double factor = static_cast<double>(CLAP_BEATTIME_FACTOR);
  transport_.playing_ = (host->flags & CLAP_TRANSPORT_IS_PLAYING) != 0 ? 1 : 0;
  transport_.tempo_ = host->tempo;
  transport_.position_ = static_cast<double>(host->song_pos_beats) / factor;
  if ((host->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && host->tsig_num != 0 && host->tsig_denom != 0) {
    transport_.numerator_ = host->tsig_num;
    transport_.denominator_ = host->tsig_denom;
    transport_.barStart_ = static_cast<double>(host->bar_start) / factor;
  } else {
    // With no usable time signature the default 4/4 stands and the bar is derived from the
    // position: beat 10.5 gives bar start 8. floor also suits positions before zero: -1 gives -4.
    transport_.barStart_ = std::floor(transport_.position_ / 4.0) * 4.0;
  }
  return &transport_;
}

// Passes on a value the engine chose itself: it is stored, where the editor tick finds it, and
// sent to the host. No engine event is queued, because the engine already has it.
void Plugin::reportParam(int32_t id, double plain, const clap_output_events* out) {
  const ParamInfo& row = paramTable[id];
  const double normalized = row.toNormalized(std::clamp(plain, row.min_, row.max_));
  setParamValue(id, normalized);
  pushParamValue(out, id, hostFromNormalized(row, normalized));
}

// At most every sampleRate / 30 frames while the recorder's state stays the same; at once when it
// changes.
void Plugin::publishSnapshot() {
  DisplaySnapshot& draft = liveSnapshot_.draft();
  // The status is filled in on every call, since the recorder's state decides whether to publish.
  // After an early return the draft stays unpublished and is overwritten next time.
  engine_.recorder_.status(draft.status_, engine_.params_);
  const int32_t state = draft.status_.state_;
  // At 48000 Hz the limit is 1600 frames: with blocks of 512, three give 1536 and return here, and
  // the fourth, at 2048, publishes. The costlier parts of the draft are filled only past this
  // point.
  if (state == lastSnapshotState_ && sampleRate_ / 30.0 > framesSinceSnapshot_) return;
  engine_.recorder_.accents(draft.accents_, engine_.params_);
  engine_.recorder_.followLog(draft.followLog_);
  liveSnapshot_.publish();
  // The count restarts at zero instead of keeping the surplus, so the spacing is a whole number of
  // blocks.
  framesSinceSnapshot_ = 0.0;
  lastSnapshotState_ = state;
}

}  // namespace vessin::clapplugin
