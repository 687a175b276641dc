// The bank text format: its writer, its strict reader and the number text both sides share.
#include "presetter/BankFile.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "params/ClassicLocale.h"

namespace vessin::ui {
namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Hands out the lines of a text one at a time: split at each line feed, one carriage return
// removed from the end of each line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    if (pos_ > text_.size()) return std::nullopt;
    const size_t lf = text_.find('\n', pos_);
    const size_t end = lf == std::string_view::npos ? text_.size() : lf;
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

void appendTwoDigits(std::string& out, size_t n) {
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// A "PATCH " line of an open patch: slot and name, or nothing when the line is malformed.
std::optional<std::pair<size_t, std::string>> readPatchLine(std::string_view line) {
  if (line.size() < 8 || !isDigit(line[6]) || !isDigit(line[7])) return std::nullopt;
  const size_t slot = static_cast<size_t>(line[6] - '0') * 10 + static_cast<size_t>(line[7] - '0');
  // Character 8 separates the number from the name and is not looked at.
  return std::pair{slot, line.size() < 10 ? std::string() : sanitizeName(line.substr(9), kPatchNameMax)};
}

// A key-value line into patch: false when it has no space or its value is not a finite number.
bool readValueLine(std::string_view line, Patch& patch) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  double v = 0.0;
  if (!parseNumber(line.substr(space + 1), v) || !std::isfinite(v)) return false;
  const int32_t id = paramIdForKeyWord(line.substr(0, space));
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    if (bankKeys[i] == id) {
      const ParamInfo& info = paramTable[id];
      patch.values_[i] = std::clamp(v, info.min_, info.max_);
    }
  }
  return true;  // a key outside the table is ignored
}

}  // namespace

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool isFactoryName(std::string_view name) { return upperAscii(name) == kFactoryBankName; }

Patch defaultPatch() {
  Patch p;
  for (size_t i = 0; i < kBankKeyCount; ++i) p.values_[i] = paramTable[bankKeys[i]].default_;
  p.valid_ = true;
  return p;
}

bool parseNumber(std::string_view text, double& out) {
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;  // strtod reads the unsigned rest
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  const size_t end = i;
  for (; i < text.size(); ++i) {
    if (!isCSpace(text[i])) return false;
  }
  // The text is checked above; strtod converts it as a classic-locale stream does, a number too
  // small for a double reading as 0 and one too large as an infinity, which a stream refuses.
  const std::string number(text.substr(start, end - start));
  char* stop = nullptr;
  const double v = strtod_l(number.c_str(), &stop, classicLocale());
  if (stop != number.c_str() + number.size() || std::isinf(v)) return false;
  out = negative ? -v : v;
  return true;
}

std::string formatNumber(double value) {
  char buf[64];
  for (int precision = 15; precision <= 17; ++precision) {
    const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, precision);
    const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    double back = 0.0;
    if (precision == 17 || (parseNumber(text, back) && back == value)) return std::string(text);
  }
  return {};  // not reached: precision 17 always returns
}

std::string writeBankText(const Bank& bank) {
  std::string out;
  out.reserve(64 + 720 * static_cast<size_t>(std::count_if(bank.slots_.begin(), bank.slots_.end(),
                                                           [](const Patch& p) { return p.valid_; })));
  out.append(kBankHeader).push_back('\n');
  out.append("NAME ").append(bank.name_).push_back('\n');
  for (size_t slot = 0; slot < bank.slots_.size(); ++slot) {
    const Patch& patch = bank.slots_[slot];
    if (!patch.valid_) continue;
    out.append("PATCH ");
    appendTwoDigits(out, slot);
    out.append(" ").append(patch.name_).push_back('\n');
    for (size_t i = 0; i < kBankKeyCount; ++i) {
      out.append(paramKeyWord(bankKeys[i])).append(" ").append(formatNumber(patch.values_[i])).push_back('\n');
    }
    out.append("END\n");
  }
  return out;
}

bool readBankText(std::string_view text, Bank& out) {
  LineCursor lines(text);
  const std::optional<std::string_view> header = lines.next();
  if (!header || *header != kBankHeader) return false;
  const std::optional<std::string_view> nameLine = lines.next();
  if (!nameLine || !nameLine->starts_with("NAME ")) return false;

  Bank bank;
  bank.name_ = sanitizeName(nameLine->substr(5), kBankNameMax);
  if (bank.name_.empty() || isFactoryName(bank.name_)) return false;

  constexpr size_t kOutside = kBankSlots;  // openSlot while no patch is open
  size_t openSlot = kOutside;
  Patch patch;
  while (const std::optional<std::string_view> line = lines.next()) {
    if (line->empty()) continue;
    if (line->starts_with("PATCH ")) {
      if (openSlot != kOutside) return false;
      auto opened = readPatchLine(*line);
      if (!opened) return false;
      openSlot = opened->first;
      patch = defaultPatch();
      patch.name_ = std::move(opened->second);
    } else if (*line == "END") {
      if (openSlot == kOutside) return false;
      bank.slots_[openSlot] = std::move(patch);
      openSlot = kOutside;
    } else if (openSlot == kOutside || !readValueLine(*line, patch)) {
      return false;
    }
  }
  if (openSlot != kOutside) return false;
  out = std::move(bank);
  return true;
}

}  // namespace vessin::ui
