// The process-wide registry behind acquireWavetables: rate -> weak reference to a slot whose set
// is built once. The registry lock is held only to find or add a slot; the build runs outside it
// under the slot's own once-flag, so prepares at other rates never wait for it.
#include "engine/WavetableCache.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vessin {
namespace {

struct Slot {
  std::once_flag built;
  WavetableSet set;
};

struct Entry {
  double rate = 0.0;
  std::weak_ptr<Slot> slot;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;  // a few rates at most
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::shared_ptr<const WavetableSet> acquireWavetables(double sampleRate) {
  std::shared_ptr<Slot> slot;
  {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.entries, [](const Entry& e) { return e.slot.expired(); });
    for (const Entry& e : r.entries) {
      if (e.rate == sampleRate) {
        slot = e.slot.lock();
        break;
      }
    }
    if (!slot) {
      slot = std::make_shared<Slot>();
      r.entries.push_back(Entry{sampleRate, slot});
    }
  }
  std::call_once(slot->built, [&] { buildWavetables(slot->set, sampleRate); });
  return std::shared_ptr<const WavetableSet>(slot, &slot->set);
}

}  // namespace vessin
