// Our declarations of the VST3 audio-processing interfaces and records: the processor, its setup,
// buffers and process context, host events and parameter-change queues.
#pragma once

#include "vst3/abi/Component.h"

namespace vessin::vst3::abi {

using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64_t;
using TQuarterNotes = double;

// The sample size codes go in symbolicSampleSize, which decides the pointer type behind the
// AudioBusBuffers union.
inline constexpr int32_t kSample32 = 0;
inline constexpr int32_t kSample64 = 1;
inline constexpr int32_t kRealtime = 0;
inline constexpr int32_t kPrefetch = 1;
inline constexpr int32_t kOffline = 2;
inline constexpr uint32_t kNoTail = 0;
// A marker rather than a length: test for it before doing arithmetic on a tail, since adding 1
// wraps to 0.
inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFF;

// Three 4-byte fields end at 12, so 4 bytes of padding precede sampleRate at 16.
struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  SampleRate sampleRate;
};

// The union does not record which type it holds: use channelBuffers32 for kSample32 and
// channelBuffers64 for kSample64. Either one points to an array of numChannels channel pointers.
struct AudioBusBuffers {
  int32_t numChannels;
  uint64_t silenceFlags;  ///< bit n set: channel n is silent
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

struct FrameRate {
  uint32_t framesPerSecond;
  uint32_t flags;
};

struct Chord {
  uint8_t keyNote;
  uint8_t rootNote;
  int16_t chordMask;
};

struct ProcessContext {
  // Bits 1 to 3 tell what the transport is doing; those from bit 8 up tell which fields hold data.
  // Check kTempoValid before using tempo, for example, because a field whose bit is clear may hold
  // anything. sampleRate and projectTimeSamples have no such bit.
  enum StateFlags : uint32_t {
    kPlaying = 1u << 1,
    kCycleActive = 1u << 2,
    kRecording = 1u << 3,
    kSystemTimeValid = 1u << 8,
    kProjectTimeMusicValid = 1u << 9,
    kTempoValid = 1u << 10,
    kBarPositionValid = 1u << 11,
    kCycleValid = 1u << 12,
    kTimeSigValid = 1u << 13,
    kSmpteValid = 1u << 14,
    kClockValid = 1u << 15,
    kContTimeValid = 1u << 17,
    kChordValid = 1u << 18,
  };
  uint32_t state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64_t systemTime;
  TSamples continuousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  Chord chord;
  int32_t smpteOffsetSubframes;
  FrameRate frameRate;
  int32_t samplesToNextClock;
};

// Host events.
struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;
  float tuning;  ///< cents
  float velocity;
  int32_t length;
  int32_t noteId;
};

/// Field order differs from NoteOnEvent: velocity, then noteId, then tuning.
struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t noteId;
  float tuning;
};

// bytes points outside the record, so copying an Event copies the pointer and not the size bytes
// behind it.
struct DataEvent {
  uint32_t size;
  uint32_t type;
  const uint8_t* bytes;
};

struct PolyPressureEvent {
  int16_t channel;
  int16_t pitch;
  float pressure;
  int32_t noteId;
};

struct NoteExpressionValueEvent {
  uint32_t typeId;
  int32_t noteId;
  double value;
};

// Three 4-byte fields and 4 bytes of padding put text at 16. At 24 bytes this is the largest
// member of Event's union and so sets its size.
struct NoteExpressionTextEvent {
  uint32_t typeId;
  int32_t noteId;
  uint32_t textLen;
  const char16* text;
};

struct ChordEvent {
  int16_t root;
  int16_t bassNote;
  int16_t mask;
  uint16_t textLen;
  const char16* text;
};

// Without a bassNote the fields end at 6, and 2 bytes of padding bring text to 8, where ChordEvent
// has it too.
struct ScaleEvent {
  int16_t root;
  int16_t mask;
  uint16_t textLen;
  const char16* text;
};

struct LegacyMIDICCOutEvent {
  uint8_t controlNumber;
  char channel;
  char value;
  char value2;
};

struct Event {
  enum Flags : uint16_t { kIsLive = 1, kUserReserved1 = 0x4000, kUserReserved2 = 0x8000 };
  enum Type : uint16_t {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kLegacyMIDICCOutEvent = 0xFFFF,
  };
  int32_t busIndex;
  int32_t sampleOffset;
  TQuarterNotes ppqPosition;
  uint16_t flags;
  uint16_t type;
  // type selects the member to read. The fields above end at 20, but members with a double or a
  // pointer need 8-byte alignment, so the union starts at 24 and the record is 24 + 24 = 48 bytes.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

class IEventList : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
  virtual int32_t getEventCount() = 0;
  virtual tresult getEvent(int32_t index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
};

// One parameter's changes within a block, each point pairing a value with the sample offset where
// it applies.
class IParamValueQueue : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
  virtual ParamID getParameterId() = 0;
  virtual int32_t getPointCount() = 0;
  virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
  // index is an output: the position the new point was given in the queue.
  virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
};

/// Queue pointers handed out are borrowed: no reference is added.
class IParameterChanges : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
  virtual int32_t getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32_t index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
};

// Five 4-byte fields end at 20 and padding brings the first pointer to 24; seven pointers of 8
// bytes then end at 80.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  // May be null when the host supplies no transport information, so test it before reading state.
  ProcessContext* processContext;
};

// setupProcessing comes before IComponent::setActive(1), and setProcessing(1) after it. That order
// lets buffers be sized from maxSamplesPerBlock ahead of time, as process runs on the audio
// thread, where allocating or blocking can cause dropouts.
class IAudioProcessor : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                     int32_t numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32_t getTailSamples() = 0;
};

// These bits say what the processor wants to be given and are numbered differently from
// ProcessContext::StateFlags: tempo is bit 6 here but bit 10 in state. Asking for a field does not
// guarantee it, so the valid bits still have to be checked.
class IProcessContextRequirements : public FUnknown {
 public:
  static constexpr Iid iid = makeIid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
  enum Flags : uint32_t {
    kNeedSystemTime = 1u << 0,
    kNeedContinousTimeSamples = 1u << 1,
    kNeedProjectTimeMusic = 1u << 2,
    kNeedBarPositionMusic = 1u << 3,
    kNeedCycleMusic = 1u << 4,
    kNeedSamplesToNextClock = 1u << 5,
    kNeedTempo = 1u << 6,
    kNeedTimeSignature = 1u << 7,
    kNeedChord = 1u << 8,
    kNeedFrameRate = 1u << 9,
    kNeedTransportState = 1u << 10,
  };
  virtual uint32_t getProcessContextRequirements() = 0;
};

static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// The last field ends at 108; rounding up to the 8-byte alignment gives 112.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
// state is padded to 8 bytes, and the eight 8-byte fields from sampleRate to cycleEndMusic then
// put tempo at 8 + 64 = 72.
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, barPositionMusic) == 48 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);
// Offset 4 is tuning in NoteOnEvent but velocity in NoteOffEvent, so one must be converted to the
// other by field, not by copying bytes.
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(DataEvent) == 16 && sizeof(PolyPressureEvent) == 12 && sizeof(NoteExpressionValueEvent) == 16);
static_assert(sizeof(NoteExpressionTextEvent) == 24 && sizeof(ChordEvent) == 16 && sizeof(ScaleEvent) == 16);
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);
static_assert(sizeof(Event) == 48 && alignof(Event) == 8 && offsetof(Event, flags) == 16 &&
              offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, processContext) == 72);

}  // namespace vessin::vst3::abi
