// The take sequencer inside the engine: records keyboard notes into takes, keeps one level of undo,
// enters steps, loops the current take as the sequence part, and exchanges takes with the main
// thread without locks. Three Take slots (current, previous, write) rotate on every commit.
//
// Threads: everything runs on the audio thread except the calls tagged [main-thread] and
// [any-thread]. The main thread reaches the recorder only through setTake (while processing is
// off), copyTake, copyRecording, pushCommand, sequence and undoRequest_.
//
// Sources: TakeRecorder.cpp (state machine, recording, undo, copies), StepEntry.cpp,
// TakePlayback.cpp, DisplaySnapshot.cpp (status, accents, follow log).
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/SeqLock.h"
#include "common/SpscRing.h"
#include "engine/AccentListener.h"
#include "engine/DisplaySnapshot.h"
#include "engine/PlayerEvent.h"
#include "engine/Take.h"
#include "engine/TempoFollower.h"
#include "engine/Transport.h"
#include "params/ParamTable.h"

namespace vessin {

struct TakeHeader;

/// Most steps in one step entry.
inline constexpr uint32_t kMaxSteps = 4096;
/// Pending step commands.
inline constexpr uint32_t kStepCommandCapacity = 32;

/// One entered step-entry note.
struct Step {
  int32_t start_ = 0;     ///< start step
  int32_t length_ = 1;    ///< length in steps, at least 1
  uint8_t note_ = 0;
  uint8_t velocity_ = 1;  ///< 1..127
};

class TakeRecorder {
 public:
  /// Called once midway through a take copy (a test hook; the wrappers pass none).
  using CopyHook = void (*)(void*);

  /// [main-thread, allocates] Sample rate 48,000, tempo 120, 4/4, empty slots sized for 8192 events.
  TakeRecorder();

  // ---- Setup -------------------------------------------------------------------------------
  /// [main-thread, allocates] Sizes every buffer for the sample rate and discards every take;
  /// only while processing is off.
  void prepare(double sampleRate);

  // ---- Called by Engine::process ---------------------------------------------------------------
  /// [audio-thread] Once per block, before the first sample. transport may be null (no transport).
  void syncTransport(const Transport* transport, const double* params) noexcept;
  /// [audio-thread] A keyboard (part 0) note at sample index i, before the engine's own handling.
  /// velocity 0..1 (non-finite counts as 0).
  void noteEvent(bool on, int pitch, int32_t noteId, float velocity, int i) noexcept;
  /// [audio-thread] Keyboard Mode changed (after the engine stored it) at sample index i.
  void keyboardMode(bool mono, int i) noexcept;
  /// [audio-thread] Once per sample after that sample's events; writes at most kMaxPlayerEvents
  /// events into out and returns how many.
  int playerStep(int i, const double* params, PlayerEvent* out) noexcept;
  /// [audio-thread] The player steps of samples i .. end - 1 (no event between them) taken at
  /// once while they would each do nothing but follow the host's beat: the sequencer Off and
  /// staying Off, nothing to release. Returns the first sample whose step still has to run
  /// (end when all were taken, i when none); the recorder is then as after those steps.
  int idleSteps(int i, int end, const double* params) noexcept {
    params_ = params;
    // The full step would find the same Seq Mode applied, no step entry to enter or leave and
    // nothing to record or play.
    if (i >= end || state_ != TakeState::off || stopRequest_ != 0 || appliedMode_ == 2 ||
        paramChoice(seqMode, 2) != appliedMode_) {
      return i;
    }
    followHostBeat(end - 1);
    return end;
  }
  /// [audio-thread] True once after new oscillator intervals were captured.
  bool takePendingIntervals(int32_t& osc2, int32_t& osc3) noexcept;

  // ---- Take exchange -----------------------------------------------------------------------------
  /// [audio-thread; main-thread while processing is off] Installs take as the current take (the
  /// previous current becomes the undo target); abandons a recording or step entry.
  void setTake(const Take& take) noexcept;
  /// [main-thread, allocates, lock-free] Copies the current take into destination, retrying while
  /// the audio thread changes the slots; generation_ = the sequence counter of the copy.
  void copyTake(Take& destination, CopyHook hook = nullptr, void* hookArgument = nullptr);
  /// [main-thread, allocates, lock-free] Copies the recording or step entry in progress; false when
  /// none is in progress.
  bool copyRecording(Take& destination, CopyHook hook = nullptr, void* hookArgument = nullptr);
  /// [main-thread, lock-free] Queues a StepCommand byte; false (command dropped) when 32 are waiting.
  bool pushCommand(uint8_t code) noexcept;
  /// [any-thread, lock-free] The take sequence counter: the generation copyTake would stamp now.
  uint64_t sequence() const noexcept { return sequence_.load(); }

  // ---- Display snapshot (after Engine::process) -----------------------------------------------
  /// [audio-thread] Fills the status part of the snapshot from the engine's parameter values.
  void status(TakeStatus& out, const double* params) const noexcept;
  /// [audio-thread] Fills the accent list (count 0 until the current take has been analysed).
  void accents(AccentList& out, const double* params) const noexcept;
  /// [audio-thread] Fills the follow log (empty unless playing).
  void followLog(FollowLog& out) const noexcept;

  // ---- Read-outs for the engine and tests -----------------------------------------------------
  /// [audio-thread] Present state.
  TakeState state() const noexcept { return state_; }
  /// [audio-thread] The three slots.
  const Take& currentTake() const noexcept { return takes_[current_.load(std::memory_order_relaxed)]; }
  const Take& previousTake() const noexcept { return takes_[previous_]; }
  const Take& writeTake() const noexcept { return takes_[write_.load(std::memory_order_relaxed)]; }
  /// [audio-thread] Play position in ticks (-1 requests a restart) and completed cycles.
  double position() const noexcept { return position_; }
  int64_t loops() const noexcept { return loops_; }
  /// [audio-thread] Step entry: steps in use and the cursor.
  uint32_t stepCount() const noexcept { return stepCount_; }
  int32_t cursor() const noexcept { return cursor_; }
  /// [audio-thread] Events refused since the recording or step entry began.
  int32_t dropped() const noexcept { return dropped_; }
  /// [audio-thread] Loop length in ticks of take under the present parameters and transport.
  double loopTicks(const Take& take) const noexcept;
  const TempoFollower& follower() const noexcept { return follower_; }
  const AccentListener& listener() const noexcept { return listener_; }

  /// [main-thread writes 1, audio-thread exchanges with 0] An undo request.
  std::atomic<uint8_t> undoRequest_{0};
  /// [audio-thread] Set when a fixed-length synced take switched the sequencer to Play; the engine
  /// reads and clears it.
  uint8_t forcedPlay_ = 0;

 private:
  // Parameter and transport helpers. The parameter reads are inline: the player step makes a few
  // on every sample.
  double param(int id) const noexcept { return params_ != nullptr ? params_[id] : paramTable[id].default_; }
  bool paramOn(int id) const noexcept { return param(id) > 0.5; }
  /// A stepped value 0..last: truncated, clamped, 0 when not finite.
  int paramChoice(int id, int last) const noexcept {
    const double v = param(id);
    if (!std::isfinite(v) || !(v >= 1.0)) return 0;
    return v >= last ? last : static_cast<int>(v);  // the conversion truncates
  }
  double stepBeats() const noexcept;
  double beatsPerBar() const noexcept;
  int32_t barCountSetting() const noexcept;
  double syncedLoopTicks(double contentBeats) const noexcept;
  double ticksPerSample(const Take& take) const noexcept;

  // State machine and recording (TakeRecorder.cpp).
  void applySeqMode(int i) noexcept;
  void finishFixedLength(int i) noexcept;
  void startRecording(int i) noexcept;
  /// The cleared write-slot header of a new recording or step entry: sync, keyboard mode, intervals.
  TakeHeader startHeader() const noexcept;
  bool endRecording(int64_t tick) noexcept;
  int64_t recordTick(int i) const noexcept;
  void append(TakeEvent e) noexcept;
  void rotate() noexcept;
  void clearWriteSlotForArming() noexcept;
  void requestRestart() noexcept;
  void releaseAllHeld() noexcept;
  Take& writeSlot() noexcept { return takes_[write_.load(std::memory_order_relaxed)]; }
  Take& currentSlot() noexcept { return takes_[current_.load(std::memory_order_relaxed)]; }

  // Step entry (StepEntry.cpp).
  void prepareStepEntry();
  void stepEntryCheck() noexcept;
  void enterStepEntry() noexcept;
  void leaveStepEntry() noexcept;
  void clearStepKeys() noexcept;
  void stepKey(bool on, int pitch, double velocity) noexcept;
  void stepCommand(uint8_t code) noexcept;
  void rebuildSteps() noexcept;

  // Playback (TakePlayback.cpp).
  /// The host beat the next block should start at, after sample i.
  void followHostBeat(int i) noexcept {
    if (hostRunning_) expectedBeat_ = (i + 1) * beatsPerSample_ + transport_.position_;
  }
  void resetPlayback() noexcept;
  void reanalyseIfNeeded(const Take& take, double L, double tps) noexcept;
  void advanceFree(const Take& take, double L, double tps) noexcept;
  void advanceSynced(const Take& take, double L, double tps, int i) noexcept;
  void emit(const PlayerEvent& e) noexcept;
  void emitModeState(const Take& take, double tick) noexcept;
  void emitWindow(const Take& take, double a, double b, double L) noexcept;
  /// Emits the events of begin .. end - 1 due in (a, b] (times plus shift) and returns the first
  /// one due after b (end for none).
  uint32_t emitRange(const Take& take, uint32_t begin, uint32_t end, double shift, double a, double b) noexcept;
  void wrapReleases() noexcept;
  FollowSettings followSettings() const noexcept;

  // ---- Recorder fields ----
  double sampleRate_ = 48000.0;
  const double* params_ = nullptr;
  Take takes_[3];
  std::atomic<int32_t> current_{0};
  int32_t previous_ = 1;
  std::atomic<int32_t> write_{2};
  SeqCounter<uint64_t> sequence_;
  TakeState state_ = TakeState::off;
  int32_t appliedMode_ = 0;
  Transport transport_;
  uint8_t hostRunning_ = 0;
  double beatsPerSample_ = 120.0 / 60.0 / 48000.0;
  double expectedBeat_ = -1.0;
  double freeTicks_ = 0.0;
  int32_t heldCount_ = 0;
  uint32_t nextOrdinal_ = 0;
  int32_t openIndex_[128] = {};
  uint8_t recordedMono_ = 0;
  uint8_t intervalsPending_ = 0;
  int32_t pendingOsc2_ = 0;
  int32_t pendingOsc3_ = 0;
  int32_t dropped_ = 0;
  std::atomic<int32_t> liveCount_{0};
  std::atomic<uint8_t> live_{0};

  // Step entry.
  std::vector<Step> steps_;
  std::vector<TakeEvent> scratch_;
  uint32_t stepCount_ = 0;
  int32_t cursor_ = 0;
  uint8_t chordOpen_ = 0;
  int32_t chordStep_ = 0;
  int32_t keysHeld_ = 0;
  uint8_t keyDown_[128] = {};

  SpscRing<uint8_t, kStepCommandCapacity> commands_;

  // Playback.
  double position_ = -1.0;
  int64_t loops_ = 0;
  double lastLoopLength_ = 0.0;
  double lastStepBeats_ = 0.0;
  uint8_t sounding_ = 0;
  uint8_t stopRequest_ = 0;
  uint64_t analysisSequence_ = ~uint64_t{0};
  double analysisStepSeconds_ = 0.0;
  double analysisLoopLength_ = 0.0;
  double analysisBeat_ = 0.0;
  double analysisBar_ = 0.0;
  double pocketOffset_ = 0.0;
  double pocketReturnStep_ = 0.0;
  // Sequence notes emitted and not yet released, so that a wrap can release the ones whose note
  // off lies beyond the loop end. carried_ marks notes begun before tick 0 that may end after it.
  struct OpenNote {
    uint32_t noteId_;
    uint32_t note_;
    uint8_t carried_;
  };
  static constexpr int kMaxOpenNotes = 128;
  OpenNote openNotes_[kMaxOpenNotes] = {};
  int32_t openNoteCount_ = 0;
  // The window search's answer for the window that ended at end_: the first time an event of
  // that take (as the sequence counter had it) falls due after it, with that loop length
  // (+infinity for none). A window that starts there and ends before that time holds no event.
  struct NextDue {
    uint64_t sequence_ = ~uint64_t{0};
    const TakeEvent* events_ = nullptr;
    uint32_t count_ = 0;
    double loopTicks_ = 0.0;
    double end_ = 0.0;
    double time_ = 0.0;
  };
  NextDue nextDue_;
  // The player step's output for this sample.
  PlayerEvent* out_ = nullptr;
  int outCount_ = 0;

  TempoFollower follower_;
  AccentListener listener_;
};

}  // namespace vessin
