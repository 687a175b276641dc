// The "PRS1" chunk writer and reader and the name rule shared by the presetter and the bank store.
#include "presetter/PresetterState.h"

#include <algorithm>

namespace vessin::ui {
namespace {

// Turns a bank name, slot and recall flag into a little-endian chunk and back, and holds the
// cleaning that names go through. Encoding writes the fields unchecked; decoding is the gate,
// testing magic, ranges and length and cleaning the name before it assigns anything. The functions
// share no state.
constexpr uint8_t kMagic[4] = {'P', 'R', 'S', '1'};

void putU32(uint8_t* p, uint32_t v) {
  // Shifting fixes the byte order whatever the machine uses: 50 is stored as 32 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> encodePresetterState(const PresetterState& state) {
  std::vector<uint8_t> out(kPresetterChunkHeader + state.bank_.size());
  std::copy(kMagic, kMagic + 4, out.begin());
  putU32(&out[4], static_cast<uint32_t>(state.slot_));
  putU32(&out[8], static_cast<uint32_t>(state.autoRecall_));
  putU32(&out[12], static_cast<uint32_t>(state.bank_.size()));
  std::copy(state.bank_.begin(), state.bank_.end(), out.begin() + kPresetterChunkHeader);
  return out;
}

bool decodePresetterState(const uint8_t* bytes, size_t size, PresetterState& state) {
  if (bytes == nullptr || size < kPresetterChunkHeader) return false;
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] != kMagic[i]) return false;
  }
  const uint32_t slot = getU32(bytes + 4);
  // The unsigned compare also refuses a negative slot: -1 encodes as 4294967295.
  if (slot >= static_cast<uint32_t>(kBankSlots)) return false;
  const uint32_t autoRecall = getU32(bytes + 8);
  if (autoRecall > 1) return false;
  const uint32_t n = getU32(bytes + 12);
  // size is at least 16 here, so the subtraction cannot wrap: 20 bytes with n = 5 fail, since 4
  // follow the header.
  if (n > kPresetterChunkNameMax || size - kPresetterChunkHeader < n) return false;
  std::string name =
      sanitizeName(std::string_view(reinterpret_cast<const char*>(bytes + kPresetterChunkHeader), n), kBankNameMax);
  if (name.empty()) return false;

  state.bank_ = std::move(name);
  state.slot_ = static_cast<int32_t>(slot);
  state.autoRecall_ = static_cast<int32_t>(autoRecall);
  return true;
}

std::string sanitizeName(std::string_view text, size_t maxLength) {
  std::string out;
  for (const char ch : text) {
    if (out.size() >= maxLength) break;  // later bytes cannot reach the cut result
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) continue;
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
  }
  // The cut may end on a space, so trimming comes last: "ABCDEFGHIJK LM" with a limit of 12 ends
  // as 11 characters.
  if (out.size() > maxLength) out.resize(maxLength);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace vessin::ui
