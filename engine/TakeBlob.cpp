// Writing and reading the "VKTK" take blob. The reader builds the take aside and commits it only
// when every check passed.
#include "engine/TakeBlob.h"

#include <cmath>
#include <cstring>

namespace vessin {
namespace {

constexpr uint8_t kMagic[4] = {'V', 'K', 'T', 'K'};

template <typename T>
void put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, as the format
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Copying the bytes out lets a field be read at an offset that does not suit its type's alignment,
// such as the double at 12. The caller must already have checked that sizeof(T) bytes remain.
template <typename T>
T get(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

std::vector<uint8_t> writeTakeBlob(const Take& take) {
  std::vector<uint8_t> out;
  if (take.valid_ != 1) return out;
  const uint32_t n = take.heldCount();
  out.reserve(kTakeBlobHeaderBytes + n * kTakeBlobEventBytes);
  out.insert(out.end(), kMagic, kMagic + 4);
  put<uint32_t>(out, kTakeBlobVersion);
  put<uint32_t>(out, (take.synced_ ? 1u : 0u) | (take.mono_ ? 2u : 0u));
  put<double>(out, take.startBeat_);
  put<int64_t>(out, take.endTick_);
  put<int32_t>(out, take.osc2Interval_);
  put<int32_t>(out, take.osc3Interval_);
  put<int32_t>(out, take.bars_);
  put<uint32_t>(out, n);
  for (uint32_t k = 0; k < n; ++k) {
    const TakeEvent& e = take.events_[k];
    put<int64_t>(out, e.time_);
    put<uint32_t>(out, e.index_);
    out.push_back(e.type_);
    out.push_back(e.note_);
    out.push_back(e.velocity_);
    out.push_back(e.reserved_);
  }
  return out;
}

bool readTakeBlob(const uint8_t* data, size_t size, Take& out) {
  // The minimum of 8 bytes covers the magic and the version, so the version can be read before the
  // full header length is known.
  if (data == nullptr || size < 8 || std::memcmp(data, kMagic, 4) != 0) return false;
  const uint32_t version = get<uint32_t>(data + 4);
  if (version != 1 && version != 2) return false;
  // Once this has passed, size is at least countAt, so the unsigned subtractions that follow
  // cannot wrap round.
  if (size < 36 || (version == 2 && size < 40)) return false;
  const size_t countAt = version == 2 ? 40 : 36;
  if (size - countAt < 4) return false;
  const uint32_t n = get<uint32_t>(data + countAt);
  // Testing n before the resize keeps a damaged count from causing a huge allocation.
  if (n > kMaxTakeEvents) return false;

  Take take;
  const uint32_t flags = get<uint32_t>(data + 8);
  take.synced_ = (flags & 1u) ? 1 : 0;
  take.mono_ = (flags & 2u) ? 1 : 0;
  take.startBeat_ = get<double>(data + 12);
  if (!std::isfinite(take.startBeat_)) return false;
  take.endTick_ = get<int64_t>(data + 20);
  take.osc2Interval_ = get<int32_t>(data + 28);
  take.osc3Interval_ = get<int32_t>(data + 32);
  take.bars_ = version == 2 ? get<int32_t>(data + 36) : 0;
  if (take.bars_ < 0 || take.bars_ > 16) return false;

  // With version 2 and n = 3, events start at 44 and need 48 bytes, so 92 bytes suffice. Extra
  // bytes after the last event are ignored.
  const size_t eventsAt = countAt + 4;
  // n <= 8192, so n x 16 cannot overflow; compare against what remains.
  if (size - eventsAt < static_cast<size_t>(n) * kTakeBlobEventBytes) return false;
  take.events_.resize(n);
  int32_t notes = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* at = data + eventsAt + k * kTakeBlobEventBytes;
    TakeEvent e;
    e.time_ = get<int64_t>(at);
    e.index_ = get<uint32_t>(at + 8);
    e.type_ = at[12];
    e.note_ = at[13];
    e.velocity_ = at[14];
    e.reserved_ = at[15];
    if (e.type_ > TakeEvent::toPoly || e.note_ > 127) return false;
    // Playback runs binary searches over time_, so a take that steps back in time must be refused.
    // Equal times are allowed, as in a chord.
    if (k > 0 && e.time_ < take.events_[k - 1].time_) return false;
    if (e.type_ == TakeEvent::noteOn) ++notes;
    take.events_[k] = e;
  }
  take.generation_ = 0;
  take.count_ = n;
  take.noteCount_ = notes;
  // A blob with no events still parses and returns true, but gives a take with valid_ 0.
  take.valid_ = n > 0 ? 1 : 0;
  out = std::move(take);
  return true;
}

}  // namespace vessin
