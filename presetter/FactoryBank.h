// The built-in, read-only bank "FACTORY": slots 00 to 49 empty, slots 50 to 99 fifty voices kept
// as compact rows of front-panel codes and built into patches on demand.
// Pure functions over constant tables: [main-thread] by use, safe anywhere.
#pragma once

#include <cstdint>

#include "presetter/BankFile.h"

namespace vessin::ui {

/// Number of codes in a voice row: one per bankKeys row but the last (outputLevel).
inline constexpr size_t kFactoryCodeCount = kBankKeyCount - 1;

/// One factory voice: its slot, its name in lower case and one code per bankKeys row 0 to 23,
/// either an ASCII letter (S/F chorus, H/L octave, P/G/F destination) or a digit value 0 to 10.
struct FactoryVoice {
  int32_t number_;
  const char* name_;
  uint8_t codes_[kFactoryCodeCount];
};

/// The patch of a voice row with the given output level in dB: name upper-cased, 25 plain values.
Patch voicePatch(const FactoryVoice& voice, double outputLevelDb);

/// The factory patch of slot 50 to 99 (valid_ true); an empty patch for any other slot.
Patch factoryPatch(uint32_t slot);

/// The whole built-in bank: name "FACTORY", slots 0 to 49 empty, slot i = factoryPatch(i).
Bank factoryBank();

}  // namespace vessin::ui
