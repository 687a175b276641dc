// The presetter's selection (bank, slot, automatic recall) as the host's project keeps it, its
// byte form, the "PRS1" chunk, and the one rule that cleans bank and patch names.
// Every function here is pure and allocates only its result: [main-thread] by use, safe anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vessin::ui {

/// Longest bank name, in characters.
inline constexpr size_t kBankNameMax = 12;
/// Longest patch name, in characters.
inline constexpr size_t kPatchNameMax = 14;
/// Number of slots in a bank (00 to 99).
inline constexpr int32_t kBankSlots = 100;

/// Which bank is open, which slot is selected and whether choosing recalls at once.
/// A plain value type, copied wherever it travels.
struct PresetterState {
  /// "FACTORY" for the built-in bank, else a user bank's name, as sanitizeName(name, 12) gives it.
  std::string bank_ = "FACTORY";
  /// Selected slot, 0 to 99.
  int32_t slot_ = 50;
  /// 1 when selecting a slot or a bank recalls its patch at once, else 0.
  int32_t autoRecall_ = 0;

  friend bool operator==(const PresetterState&, const PresetterState&) = default;
};

/// Size of the chunk's fixed header: magic, slot, automatic recall, name length.
inline constexpr size_t kPresetterChunkHeader = 16;
/// Longest name a chunk may carry (before cleaning).
inline constexpr uint32_t kPresetterChunkNameMax = 64;

/// The "PRS1" chunk of state: 16 + bank_.size() bytes, little-endian. Writes the fields as they stand.
std::vector<uint8_t> encodePresetterState(const PresetterState& state);

/// Reads a "PRS1" chunk from the start of bytes (trailing bytes are ignored). On success replaces
/// the whole of state and returns true; on any fault returns false and leaves state as it was.
bool decodePresetterState(const uint8_t* bytes, size_t size, PresetterState& state);

/// Cleans a name: drops bytes outside 0x20..0x7E, leading and doubled spaces, upper-cases ASCII
/// letters, cuts to maxLength characters and trims trailing spaces. Bank names use 12, patches 14.
std::string sanitizeName(std::string_view text, size_t maxLength);

}  // namespace vessin::ui
