// The display snapshot as the audio thread publishes it to the window: a sequence-locked copy of
// the 33,704-byte block. The audio thread fills a draft in place and publishes it; the window's
// tick copies it out and keeps the copy only when the sequence counter was even and unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/SeqLock.h"
#include "engine/DisplaySnapshot.h"

namespace vessin::clapplugin {

class SnapshotBuffer {
 public:
  /// The published block starts as the default snapshot, with the counter at 0 (nothing published).
  SnapshotBuffer() noexcept { copyDraftToWords(); }

  /// [audio-thread] The writer's own block, filled in place before publish.
  DisplaySnapshot& draft() noexcept { return draft_; }

  /// [audio-thread, lock-free] Copies the draft into the shared words with the counter odd around
  /// the copy (release fence after the odd store, release store of the even value after the copy).
  void publish() noexcept {
    seq_.beginWrite();
    copyDraftToWords();
    seq_.endWrite();
  }

  /// [any-thread, lock-free] One attempt to copy the published block into out. seq receives the
  /// counter read before the copy. Returns true when that value was even and is unchanged after the
  /// copy (acquire fence before the re-check); out holds a consistent block then, and may hold a
  /// torn one otherwise.
  bool tryRead(DisplaySnapshot& out, uint32_t& seq) const noexcept {
    seq = seq_.readBegin();
    if (SeqCounter<uint32_t>::isOdd(seq)) return false;
    auto* target = reinterpret_cast<unsigned char*>(&out);
    for (size_t k = 0; k < kWords; ++k) {
      const uint64_t word = words_[k].load(std::memory_order_relaxed);
      std::memcpy(target + 8 * k, &word, 8);
    }
    return seq_.readUnchanged(seq);
  }

  /// [any-thread, lock-free] The sequence counter now: even between publications.
  uint32_t sequence() const noexcept { return seq_.load(); }

 private:
  static constexpr size_t kWords = sizeof(DisplaySnapshot) / 8;
  static_assert(sizeof(DisplaySnapshot) % 8 == 0);
  static_assert(std::is_trivially_copyable_v<DisplaySnapshot>);

  void copyDraftToWords() noexcept {
    const auto* source = reinterpret_cast<const unsigned char*>(&draft_);
    for (size_t k = 0; k < kWords; ++k) {
      uint64_t word;
      std::memcpy(&word, source + 8 * k, 8);
      words_[k].store(word, std::memory_order_relaxed);
    }
  }

  SeqCounter<uint32_t> seq_;
  std::atomic<uint64_t> words_[kWords];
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
