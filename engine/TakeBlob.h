// The byte form of a Take ("VKTK" blob), stored in both plug-in states and carried by messages.
//
// Little-endian. Version 2 header (44 bytes): 0 magic "VKTK", 4 u32 version, 8 u32 flags (bit 0
// synced_, bit 1 mono_), 12 f64 startBeat_, 20 i64 endTick_, 28 i32 osc2Interval_, 32 i32
// osc3Interval_, 36 i32 bars_, 40 u32 event count n, then n 16-byte events from offset 44: 0 i64
// time_, 8 u32 index_, 12 type_, 13 note_, 14 velocity_, 15 reserved_. Version 1 has no bars_: the
// count stands at 36 and the events begin at 40. The writer produces version 2; the reader takes both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Take.h"

namespace vessin {

inline constexpr uint32_t kTakeBlobVersion = 2;
inline constexpr size_t kTakeBlobHeaderBytes = 44;     ///< version 2 header
inline constexpr size_t kTakeBlobV1HeaderBytes = 40;   ///< version 1 header
inline constexpr size_t kTakeBlobEventBytes = 16;
/// Largest version-2 blob: 44 + 8192 x 16 = 131,116 bytes.
inline constexpr size_t kTakeBlobMaxBytes = kTakeBlobHeaderBytes + kMaxTakeEvents * kTakeBlobEventBytes;
static_assert(kTakeBlobMaxBytes == 131116);

/// [main-thread, allocates] The blob of take: empty (zero bytes, meaning no take) unless valid_ is 1;
/// otherwise version 2 with the events actually held (at most 8192), so the reader always accepts it.
std::vector<uint8_t> writeTakeBlob(const Take& take);

/// [any-thread, allocates] Parses size bytes at data. On success replaces out with the take
/// (generation_ 0, noteCount_ and valid_ derived) and returns true; on any failure returns false and
/// leaves out untouched. Never reads past size.
bool readTakeBlob(const uint8_t* data, size_t size, Take& out);

}  // namespace vessin
