// A fixed-capacity single-producer single-consumer ring with free-running 32-bit indices.
// One thread pushes, one other thread pops; neither ever blocks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vessin {

/// Ring of N entries (N a power of two). Entry n lives in slot n mod N; the ring is full when
/// write - read >= N and empty when they are equal. The entry is stored before the write index
/// is published (release), and the consumer reads the write index (acquire) before the entry.
template <typename T, uint32_t N>
class SpscRing {
  static_assert(N > 0 && (N & (N - 1)) == 0, "capacity must be a power of two");

 public:
  /// [producer-thread, lock-free] Stores value unless the ring is full; returns false (and drops
  /// the value) when N entries are waiting.
  bool tryPush(const T& value) noexcept {
    const uint32_t w = write_.load(std::memory_order_relaxed);
    const uint32_t r = read_.load(std::memory_order_acquire);
    if (w - r >= N) return false;
    slots_[w % N] = value;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }

  /// [consumer-thread, lock-free] Takes the oldest entry into out; false when the ring is empty.
  bool tryPop(T& out) noexcept {
    const uint32_t r = read_.load(std::memory_order_relaxed);
    const uint32_t w = write_.load(std::memory_order_acquire);
    if (w == r) return false;
    out = slots_[r % N];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }

  /// [consumer-thread, lock-free] Drops every waiting entry (read index = write index).
  void discardAll() noexcept { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

  /// [any-thread, lock-free] Entries waiting at this moment (a snapshot; may be stale at once).
  uint32_t size() const noexcept {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

  /// Capacity in entries.
  static constexpr uint32_t capacity() noexcept { return N; }

 private:
  std::array<T, N> slots_{};
  std::atomic<uint32_t> write_{0};  // advanced by the producer only
  std::atomic<uint32_t> read_{0};   // advanced by the consumer only
};

}  // namespace vessin
