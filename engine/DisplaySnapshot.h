// The display snapshot: the engine's fixed 33,704-byte status block for the window.
//
// The structures below are their own little-endian byte form (offsets pinned by static_assert);
// wrappers copy a DisplaySnapshot, or its three parts, as raw bytes. Layout:
//   0       TakeStatus (136 bytes)      recorder state, take facts, grid, loop, positions, follow status
//   136     AccentList (32,784 bytes)   sequence_ when filled, count, one accent per take event
//   32,920  FollowLog (784 bytes)       count, absolute play position, the last 32 played groups
// The recorder fills them: TakeRecorder::status, TakeRecorder::accents, TakeRecorder::followLog.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vessin {

inline constexpr int32_t kDisplaySnapshotVersion = 7;
inline constexpr size_t kDisplaySnapshotBytes = 33704;
inline constexpr uint32_t kAccentListCapacity = 8192;
inline constexpr uint32_t kFollowLogCapacity = 32;

/// The recorder's status; offsets are those within the snapshot.
struct TakeStatus {
  int32_t version_ = kDisplaySnapshotVersion;  ///< 0: 7
  uint8_t state_ = 0;              ///< 4: TakeState
  uint8_t waitingForHost_ = 0;     ///< 5
  uint8_t takeValid_ = 0;          ///< 6: current take's valid_
  uint8_t takeSynced_ = 0;         ///< 7: current take's synced_
  int32_t noteCount_ = 0;          ///< 8
  int32_t eventCount_ = 0;         ///< 12
  int32_t capacity_ = 0;           ///< 16: 8192 once filled
  int32_t recordedCount_ = 0;      ///< 20: notes recorded, or steps in step entry
  int32_t droppedEvents_ = 0;      ///< 24
  int32_t stepCursor_ = 0;         ///< 28
  int32_t gridDivision_ = 0;       ///< 32: 4, 8, 16, 32 for a synced display, else 0
  int32_t bars_ = 0;               ///< 36
  double takeLengthSteps_ = 0.0;   ///< 40
  double loopLengthSteps_ = 0.0;   ///< 48
  double playPositionSteps_ = -1.0;   ///< 56: -1 when not playing
  double recordPositionSteps_ = 0.0;  ///< 64
  double secondsPerStep_ = 0.0;    ///< 72
  double stepsPerBar_ = 0.0;       ///< 80
  double stepsPerBeat_ = 0.0;      ///< 88
  double tempoRatio_ = 1.0;        ///< 96
  int32_t followStatus_ = 0;       ///< 104: 0 off .. 5 returning
  uint32_t reserved_ = 0;          ///< 108
  double pocketOffsetMs_ = 0.0;    ///< 112
  double pocketRangeMs_ = 0.0;     ///< 120
  double syncedPocketMs_ = 0.0;    ///< 128
};

/// One accent per event of the current take.
struct AccentList {
  uint64_t sequence_ = 0;                 ///< 136: recorder sequence_ when filled
  uint32_t count_ = 0;                    ///< 144: at most 8192
  float accents_[kAccentListCapacity] = {};  ///< 148: accent of take event i, i < count_
  uint32_t reserved_ = 0;                 ///< 32,916: no meaning
};

/// One played note group of the follower's log (24 bytes).
struct FollowLogEntry {
  double loopPosition_ = 0.0;       ///< ticks in the loop of the group's loudest onset
  double absolutePosition_ = -1.0;  ///< loops x loop length + loop position of that onset
  uint8_t note_ = 0;
  uint8_t matched_ = 0;             ///< 1 when matched to the take
  uint8_t reserved_[6] = {};
};

/// The last played groups, oldest first.
struct FollowLog {
  int32_t count_ = 0;                     ///< 32,920: 0..32
  uint32_t reserved_ = 0;                 ///< 32,924: no meaning
  double playPosition_ = -1.0;            ///< 32,928: absolute play position in ticks, -1 when not playing
  FollowLogEntry entries_[kFollowLogCapacity] = {};  ///< 32,936
};

/// The whole block. A default-constructed snapshot is the defaults every holder starts with:
/// version 7, play position -1, tempo ratio 1, follow-log position -1, every entry's absolute
/// position -1, all else 0.
struct DisplaySnapshot {
  TakeStatus status_;
  AccentList accents_;
  FollowLog followLog_;
};

static_assert(sizeof(FollowLogEntry) == 24);
static_assert(offsetof(FollowLogEntry, absolutePosition_) == 8);
static_assert(offsetof(FollowLogEntry, note_) == 16);
static_assert(offsetof(FollowLogEntry, matched_) == 17);
static_assert(sizeof(TakeStatus) == 136);
static_assert(sizeof(AccentList) == 32784);
static_assert(sizeof(FollowLog) == 784);
static_assert(sizeof(DisplaySnapshot) == kDisplaySnapshotBytes);
static_assert(offsetof(DisplaySnapshot, accents_) == 136);
static_assert(offsetof(DisplaySnapshot, followLog_) == 32920);
static_assert(offsetof(TakeStatus, state_) == 4);
static_assert(offsetof(TakeStatus, waitingForHost_) == 5);
static_assert(offsetof(TakeStatus, takeValid_) == 6);
static_assert(offsetof(TakeStatus, takeSynced_) == 7);
static_assert(offsetof(TakeStatus, noteCount_) == 8);
static_assert(offsetof(TakeStatus, eventCount_) == 12);
static_assert(offsetof(TakeStatus, capacity_) == 16);
static_assert(offsetof(TakeStatus, recordedCount_) == 20);
static_assert(offsetof(TakeStatus, droppedEvents_) == 24);
static_assert(offsetof(TakeStatus, stepCursor_) == 28);
static_assert(offsetof(TakeStatus, gridDivision_) == 32);
static_assert(offsetof(TakeStatus, bars_) == 36);
static_assert(offsetof(TakeStatus, takeLengthSteps_) == 40);
static_assert(offsetof(TakeStatus, loopLengthSteps_) == 48);
static_assert(offsetof(TakeStatus, playPositionSteps_) == 56);
static_assert(offsetof(TakeStatus, recordPositionSteps_) == 64);
static_assert(offsetof(TakeStatus, secondsPerStep_) == 72);
static_assert(offsetof(TakeStatus, stepsPerBar_) == 80);
static_assert(offsetof(TakeStatus, stepsPerBeat_) == 88);
static_assert(offsetof(TakeStatus, tempoRatio_) == 96);
static_assert(offsetof(TakeStatus, followStatus_) == 104);
static_assert(offsetof(TakeStatus, reserved_) == 108);
static_assert(offsetof(TakeStatus, pocketOffsetMs_) == 112);
static_assert(offsetof(TakeStatus, pocketRangeMs_) == 120);
static_assert(offsetof(TakeStatus, syncedPocketMs_) == 128);
static_assert(offsetof(DisplaySnapshot, accents_) + offsetof(AccentList, count_) == 144);
static_assert(offsetof(DisplaySnapshot, accents_) + offsetof(AccentList, accents_) == 148);
static_assert(offsetof(DisplaySnapshot, accents_) + offsetof(AccentList, reserved_) == 32916);
static_assert(offsetof(DisplaySnapshot, followLog_) + offsetof(FollowLog, reserved_) == 32924);
static_assert(offsetof(DisplaySnapshot, followLog_) + offsetof(FollowLog, playPosition_) == 32928);
static_assert(offsetof(DisplaySnapshot, followLog_) + offsetof(FollowLog, entries_) == 32936);

}  // namespace vessin
