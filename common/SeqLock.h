// Sequence-locked data: one writer thread publishes, reader threads copy and retry.
// The counter is odd while the writer is inside; a reader that sees it odd, or changed after its
// copy, throws the copy away. Every access to the guarded data is a relaxed atomic access, so a
// reader that races with the writer reads stale values, never torn ones, and no data race exists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vessin {

/// [any-thread, lock-free] Relaxed atomic load of a plain scalar that another thread may write.
template <typename T>
inline T relaxedLoad(const T& field) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8);
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

/// [writer-thread, lock-free] Relaxed atomic store into a plain scalar that another thread may read.
template <typename T>
inline void relaxedStore(T& field, T value) noexcept {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8);
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// ThreadSanitizer does not model stand-alone fences (and g++ refuses them under -fsanitize=thread
// with -Werror). In such builds the counter operations become sequentially consistent instead;
// the guarded data are atomic anyway, which is all the race detector checks.
#if defined(__SANITIZE_THREAD__)
#define VESSIN_SEQLOCK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VESSIN_SEQLOCK_TSAN 1
#endif
#endif

/// A sequence counter with a single writer. Writer: beginWrite (odd store, release fence), the data
/// stores, endWrite (release store of the next even value). Reader: readBegin (acquire load), the data
/// loads, readUnchanged (acquire fence, re-check).
template <typename U = uint64_t>
class SeqCounter {
  static_assert(std::is_integral_v<U>);

 public:
  /// [writer-thread, lock-free] The counter becomes odd; data stores that follow cannot be seen
  /// before it.
  void beginWrite() noexcept {
    const U v = value_.load(std::memory_order_relaxed);
#ifdef VESSIN_SEQLOCK_TSAN
    value_.store(static_cast<U>(v + 1), std::memory_order_seq_cst);
#else
    value_.store(static_cast<U>(v + 1), std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
#endif
  }

  /// [writer-thread, lock-free] The counter becomes even again and publishes the data stores.
  void endWrite() noexcept {
    const U v = value_.load(std::memory_order_relaxed);
    value_.store(static_cast<U>(v + 1), std::memory_order_release);
  }

  /// [writer-thread, lock-free] Adds n (an even n keeps the counter even) with no data in between.
  void advance(U n) noexcept {
    value_.store(static_cast<U>(value_.load(std::memory_order_relaxed) + n), std::memory_order_release);
  }

  /// [any-thread, lock-free] Acquire load; an odd value means the writer is inside.
  U readBegin() const noexcept { return value_.load(std::memory_order_acquire); }

  /// [any-thread, lock-free] True when the counter still equals begin after the data loads.
  bool readUnchanged(U begin) const noexcept {
#ifdef VESSIN_SEQLOCK_TSAN
    return value_.load(std::memory_order_seq_cst) == begin;
#else
    std::atomic_thread_fence(std::memory_order_acquire);
    return value_.load(std::memory_order_relaxed) == begin;
#endif
  }

  /// [any-thread, lock-free] The current value (acquire).
  U load() const noexcept { return value_.load(std::memory_order_acquire); }

  static bool isOdd(U v) noexcept { return (v & 1) != 0; }

 private:
  std::atomic<U> value_{0};
};

/// A trivially copyable T behind a sequence counter, stored as relaxed atomic 64-bit words: one writer
/// thread publishes whole values, any thread tries to copy one out. Values move word by word between
/// the caller's object and the words, so even a large T (the display snapshot) needs no copy on the
/// stack of either thread.
template <typename T, typename U = uint32_t>
class SeqLocked {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kWords = (sizeof(T) + 7) / 8;

 public:
  SeqLocked() noexcept { storeWords(T{}); }
  explicit SeqLocked(const T& initial) noexcept { storeWords(initial); }

  /// [writer-thread, lock-free] Copies value in with the counter odd around the copy.
  void publish(const T& value) noexcept {
    counter_.beginWrite();
    storeWords(value);
    counter_.endWrite();
  }

  /// [any-thread, lock-free] One attempt to copy the published value into out; seq receives the
  /// counter value read first. True when that value was even and is unchanged after the copy: out
  /// then holds a whole publication. On false out may hold a torn mixture; throw it away.
  bool tryRead(T& out, U& seq) const noexcept {
    seq = counter_.readBegin();
    if (SeqCounter<U>::isOdd(seq)) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    for (size_t k = 0; k < kWords; ++k) {
      const uint64_t word = words_[k].load(std::memory_order_relaxed);
      std::memcpy(bytes + 8 * k, &word, bytesOfWord(k));
    }
    return counter_.readUnchanged(seq);
  }

  /// [any-thread, lock-free] The counter value now (acquire).
  U sequence() const noexcept { return counter_.load(); }

 private:
  // The last word of a T whose size is no multiple of 8 carries only the remaining bytes.
  static constexpr size_t bytesOfWord(size_t k) noexcept { return k + 1 < kWords ? 8 : sizeof(T) - 8 * k; }

  void storeWords(const T& value) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t k = 0; k < kWords; ++k) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + 8 * k, bytesOfWord(k));
      words_[k].store(word, std::memory_order_relaxed);
    }
  }

  SeqCounter<U> counter_;
  std::atomic<uint64_t> words_[kWords] = {};
};

}  // namespace vessin
