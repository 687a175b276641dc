// The display snapshot as the audio thread publishes it to the window: a sequence-locked copy of
// the 33,704-byte block. The audio thread fills a draft in place and publishes it; the window's
// tick copies it out and keeps the copy only when the sequence counter was even and unchanged.
#pragma once

#include <cstdint>

#include "common/SeqLock.h"
#include "engine/DisplaySnapshot.h"

namespace vessin::clapplugin {

class SnapshotBuffer {
 public:
  /// The published block starts as the default snapshot, with the counter at 0 (nothing published).
  SnapshotBuffer() noexcept = default;

  /// [audio-thread] The writer's own block, filled in place before publish.
  DisplaySnapshot& draft() noexcept { return draft_; }

  /// [audio-thread, lock-free] Publishes the draft (the counter is odd around the copy).
  void publish() noexcept { published_.publish(draft_); }

  /// [any-thread, lock-free] One attempt to copy the published block into out. seq receives the
  /// counter read before the copy. Returns true when that value was even and is unchanged after the
  /// copy; out holds a consistent block then, and may hold a torn one otherwise.
  bool tryRead(DisplaySnapshot& out, uint32_t& seq) const noexcept { return published_.tryRead(out, seq); }

  /// [any-thread, lock-free] The sequence counter now: even between publications.
  uint32_t sequence() const noexcept { return published_.sequence(); }

 private:
  SeqLocked<DisplaySnapshot, uint32_t> published_;
  DisplaySnapshot draft_;
};

/// Attempts the window's tick makes to read one snapshot before it gives up until the next tick.
inline constexpr int kSnapshotReadAttempts = 8;

/// [main-thread, lock-free] The window's read of the newest snapshot: nothing when the counter is
/// still at seen; otherwise up to kSnapshotReadAttempts tries of source.tryRead, stopping early
/// when a failed try finds the counter back at seen. True when out holds a consistent copy of a
/// newer snapshot, whose counter value is then stored in seen. Source: a SnapshotBuffer (or any
/// type with its sequence and tryRead).
template <typename Source>
bool readNewSnapshot(const Source& source, DisplaySnapshot& out, uint32_t& seen) {
  if (source.sequence() == seen) return false;
  for (int attempt = 0; attempt < kSnapshotReadAttempts; ++attempt) {
    uint32_t seq = 0;
    if (source.tryRead(out, seq)) {
      seen = seq;
      return true;
    }
    if (source.sequence() == seen) return false;
  }
  return false;
}

}  // namespace vessin::clapplugin
