/*
 * Moves blocks of bytes through a host stream, whose calls count in int32_t and may transfer less
 * than asked. Both loops advance by the reported count and give up on a call without progress.
 */
#include "vst3/base/Stream.h"

#include <algorithm>
#include <limits>

namespace vessin::vst3 {
namespace {
constexpr size_t kMaxCall = static_cast<size_t>(std::numeric_limits<int32_t>::max());
}

bool StreamReader::readBytes(void* out, size_t size) {
  auto* bytes = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < size) {
    const size_t got = readSome(bytes + done, size - done);
    // Chunks read earlier stay in out on failure.
    if (got == 0) return false;
    done += got;
  }
  return true;
}

size_t StreamReader::readSome(void* out, size_t size) {
  if (stream_ == nullptr || size == 0) return 0;
  const auto ask = static_cast<int32_t>(std::min(size, kMaxCall));
  int32_t got = 0;
  if (stream_->read(out, ask, &got) != abi::kResultOk) return 0;
  if (got <= 0) return 0;
  // Capping an overlarge report keeps done within size: asked 4, told 9, counts 4.
  return std::min(static_cast<size_t>(got), static_cast<size_t>(ask));
}

bool StreamWriter::writeBytes(const void* data, size_t size) {
  // A null stream fails even for size 0, where readBytes would succeed.
  if (stream_ == nullptr) return false;
  // The interface takes a non-const buffer; it is only read.
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(data));
  size_t done = 0;
  while (done < size) {
    const auto ask = static_cast<int32_t>(std::min(size - done, kMaxCall));
    int32_t wrote = 0;
    if (stream_->write(bytes + done, ask, &wrote) != abi::kResultOk || wrote <= 0) return false;
    done += std::min(static_cast<size_t>(wrote), static_cast<size_t>(ask));
  }
  return true;
}

}  // namespace vessin::vst3
