// Patches, banks and their text form: the 25 bank keys, the bank text writer and its strict
// reader, and the locale-independent number text they share. No file access here.
// Every function is pure and allocates only its result: [main-thread] by use, safe anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "params/ParamTable.h"
#include "presetter/PresetterState.h"

namespace vessin::ui {

/// Number of sound parameters a patch holds.
inline constexpr size_t kBankKeyCount = 25;

/// The parameters of a patch, in bank-file order; the key of row i is paramKeyWord(bankKeys[i]).
/// The other 29 parameters are never touched by storing or recalling a patch.
inline constexpr std::array<ParamId, kBankKeyCount> bankKeys = {
    chorus,          osc1Gain,       osc1Shape,    osc1Octave,    osc2Gain,     osc2Shape,      osc2Octave,
    osc3Gain,        osc3Shape,      osc3Octave,   modRate,       modDepth,     modDestination, filterCutoff,
    filterEnvAmount, filterResonance, filterAttack, filterDecay,  filterSustain, filterRelease, ampAttack,
    ampDecay,        ampSustain,     ampRelease,   outputLevel,
};

/// One stored sound. An empty slot has valid_ false; its other fields then mean nothing.
struct Patch {
  /// Printable ASCII in upper case, at most 14 characters, may be empty.
  std::string name_;
  /// Plain values (units of the parameter table) of the bankKeys parameters, in bankKeys order.
  std::array<double, kBankKeyCount> values_{};
  bool valid_ = false;

  friend bool operator==(const Patch&, const Patch&) = default;
};

/// A named set of 100 slots. A new bank has an empty name and only empty slots.
struct Bank {
  /// At most 12 characters, as sanitizeName(name, 12) gives it.
  std::string name_;
  std::array<Patch, kBankSlots> slots_{};

  friend bool operator==(const Bank&, const Bank&) = default;
};

/// The first line of every bank text.
inline constexpr std::string_view kBankHeader = "VESSIN KOVA BANK 1";

/// The name of the built-in, read-only bank.
inline constexpr std::string_view kFactoryBankName = "FACTORY";

/// text with the ASCII letters upper-cased; every other byte as it stands.
std::string upperAscii(std::string_view text);

/// True when name, upper-cased (ASCII letters only, no other cleaning), is exactly "FACTORY".
bool isFactoryName(std::string_view name);

/// A valid patch with an empty name and every value at its parameter's default.
Patch defaultPatch();

/// The bank text: header, "NAME " line, then per valid slot a "PATCH nn name" line, 25 key-value
/// lines and "END"; every line ends in a line feed. Names are written as they stand.
std::string writeBankText(const Bank& bank);

/// Reads a bank text strictly. On success moves the parsed bank into out and returns true; on any
/// fault returns false and leaves out untouched. Values are clamped to their parameter's range.
bool readBankText(std::string_view text, Bank& out);

/// Reads one decimal number as a classic-locale stream would (leading white space, optional sign,
/// digits with an optional point, optional exponent) followed by nothing but white space. Hex,
/// "inf", "nan" and numbers too large for a double fail; one too small reads as 0. out is written
/// only on success.
bool parseNumber(std::string_view text, double& out);

/// The text of a bank value: "%g" style at precision 15, else 16, else 17, the first that
/// parseNumber reads back as the same double. Independent of the process locale.
std::string formatNumber(double value);

}  // namespace vessin::ui
