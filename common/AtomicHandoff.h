// Lock-free handoff of heap objects from the main thread to the audio thread, and the parameter
// values of a loaded state (ParamList) that travel through it; a take on its way into the recorder
// travels as a PostedTake (engine/PostedTake.h). Used the same way by the VST3 processor and the
// CLAP plug-in.
//
// One producer (the host's main thread: post, clear) and one consumer (the audio thread: take,
// retire). The audio thread never frees: objects it is done with wait in two retired slots until the
// next post or clear frees them on the main thread.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

namespace vessin {

/// The (ParamId, normalised value) pairs of a loaded state, applied by the audio thread in order.
struct ParamList {
  struct Pair {
    uint32_t id_ = 0;
    double value_ = 0.0;  ///< normalised 0..1
  };
  std::vector<Pair> pairs_;
  /// Numbered by the wrapper that posts it (1, 2, ...), so that it can tell whether the audio thread
  /// has taken its newest list; 0 when the wrapper does not count.
  uint64_t postNumber = 0;
};

/// Carries one heap object of type T at a time from the main thread to the audio thread through
/// three atomic slots: pending_ and two retired_ slots. Only the newest posted object reaches the
/// audio thread; an object the audio thread holds between take and retire is in no slot, so nothing
/// can free it while it is in use.
template <class T>
class AtomicHandoff {
 public:
  AtomicHandoff() = default;
  AtomicHandoff(const AtomicHandoff&) = delete;
  AtomicHandoff& operator=(const AtomicHandoff&) = delete;
  /// [main-thread] Frees whatever the slots still hold.
  ~AtomicHandoff() { clear(); }

  /// [main-thread] Frees every object in the three slots, then publishes object (a null object
  /// publishes nothing). Allocates nothing; frees on this thread only.
  void post(std::unique_ptr<T> object) {
    T* fresh = object.release();
    clear();
    if (fresh == nullptr) return;
    // The audio thread only ever swaps pending_ to null, so the exchange cannot lose an object.
    delete pending_.exchange(fresh);
  }

  /// [audio-thread, wait-free] The newest posted object, or null. The object stays valid until this
  /// thread passes it to retire. One attempt: when the main thread replaces the object at the same
  /// moment, this block gets null and the newest object waits for the next block.
  T* take() {
    T* seen = pending_.load();
    if (seen == nullptr) return nullptr;
    return pending_.compare_exchange_strong(seen, nullptr) ? seen : nullptr;
  }

  /// [audio-thread, wait-free] Hands back the object the last successful take returned. The object
  /// goes into retired_ 0; the former occupant, if any, moves on into retired_ 1. Exchanges (rather
  /// than single compare-exchange attempts) keep every object in a slot when a post empties the
  /// slots at the same moment. retired_ 1 is always empty when an occupant moves there: every
  /// retire follows a take, every take follows a post, and a post empties both slots before it
  /// publishes, so at most the one object retired during that post can remain.
  void retire(T* object) {
    if (object == nullptr) return;
    T* former = retired_[0].exchange(object);
    if (former != nullptr) {
      [[maybe_unused]] T* displaced = retired_[1].exchange(former);
      assert(displaced == nullptr);  // by the argument above
    }
  }

  /// [main-thread] Frees whatever the three slots hold. An object the audio thread has taken and not
  /// yet retired is not touched.
  void clear() {
    for (std::atomic<T*>* slot : {&pending_, &retired_[0], &retired_[1]}) delete slot->exchange(nullptr);
  }

  /// [main-thread] The object waiting in pending_, or null, without taking it. The audio thread may
  /// take it at any moment, but only this thread frees it, so it stays readable until this thread's
  /// next post or clear. Tests use this and peekRetired ([any-thread]) to look into the slots.
  const T* peekPending() const { return pending_.load(); }
  const T* peekRetired(int slot) const { return retired_[slot].load(); }

 private:
  std::atomic<T*> pending_{nullptr};
  std::atomic<T*> retired_[2] = {nullptr, nullptr};
};

}  // namespace vessin
