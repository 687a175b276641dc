// A bottom-up merge sort: stable, O(n log n) in the worst case, into a caller-owned scratch buffer.
#include "engine/EventOrder.h"

#include <algorithm>
#include <utility>

namespace vessin {
namespace {

// Orders events by one integer key: at offset 5 a parameter change gets 10 and a note 11. The key
// is 64-bit so that doubling an offset can't overflow. Unsorted input is merged in runs of
// doubling width, back and forth between the two buffers.
int64_t sortKey(const EngineEvent& e) {
  return 2 * static_cast<int64_t>(e.offset_) + (e.kind_ == EngineEvent::paramChange ? 0 : 1);
}

}  // namespace

void sortEngineEvents(EngineEvent* events, int32_t count, EngineEvent* scratch) {
  bool sorted = true;
  for (int32_t k = 1; k < count && sorted; ++k) sorted = sortKey(events[k - 1]) <= sortKey(events[k]);
  if (sorted) return;
  EngineEvent* from = events;
  EngineEvent* to = scratch;
  for (int32_t width = 1; width < count; width *= 2) {
    for (int32_t lo = 0; lo < count; lo += 2 * width) {
      const int32_t mid = std::min(lo + width, count);
      const int32_t hi = std::min(lo + 2 * width, count);
      int32_t a = lo;
      int32_t b = mid;
      // On equal keys the left run goes first, which keeps the sort stable.
      int32_t k = lo;
      while (a < mid && b < hi) to[k++] = sortKey(from[b]) < sortKey(from[a]) ? from[b++] : from[a++];
      while (a < mid) to[k++] = from[a++];
      while (b < hi) to[k++] = from[b++];
    }
    std::swap(from, to);
  }
  // An odd number of passes leaves the result in scratch, as with two events.
  if (from != events) std::copy(from, from + count, events);
}

}  // namespace vessin
