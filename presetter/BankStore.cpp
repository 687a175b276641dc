// The bank store over the banks folder: listing, finding and loading banks, creating a bank and
// storing a patch, and the whole-file writes through a temporary file that they rely on.
#include "presetter/BankStore.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <system_error>
#include <utility>

#include "presetter/DocumentsFolder.h"
#include "presetter/FactoryBank.h"

namespace vessin::ui {
namespace fs = std::filesystem;
namespace {

// Tries to publish a new file before giving up on a lost race (storePatch into a new bank).
constexpr int kPublishAttempts = 3;
// Fresh temporary names tried when one is taken.
constexpr int kTemporaryNameAttempts = 8;

// One 32-bit number for a temporary file name: the random device, else the kernel's generator,
// else a mix of the clock, the process id and a counter.
uint32_t randomWord() {
  try {
    std::random_device device;
    return static_cast<uint32_t>(device());
  } catch (...) {
  }
  uint32_t word = 0;
  if (getrandom(&word, sizeof(word), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(word))) return word;
  static std::atomic<uint64_t> counter{0};
  uint64_t z = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;  // splitmix64 finaliser
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(z ^ (z >> 31));
}

fs::path temporaryPath(const fs::path& target) {
  char suffix[16];
  std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", static_cast<unsigned>(randomWord()));
  fs::path tmp = target;
  tmp += suffix;
  return tmp;
}

bool writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes the folder's entry of a renamed file to disk; a folder that refuses is left as it is.
void syncFolder(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes text into a new temporary file beside target: created exclusively, written, flushed to
// disk and closed. Returns its path, or none (and nothing left behind) on failure.
std::optional<fs::path> writeTemporary(const fs::path& target, std::string_view text) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    fs::path tmp = temporaryPath(target);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // another writer's file: never touched
      return std::nullopt;
    }
    bool ok = writeAll(fd, text);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) return tmp;
    ::unlink(tmp.c_str());
    return std::nullopt;
  }
  return std::nullopt;
}

// Renames tmp onto target only when nothing is at target; tmp is gone afterwards either way.
NewFileResult publishNew(const fs::path& tmp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return NewFileResult::written;
  }
  NewFileResult result = NewFileResult::failed;
  if (errno == EEXIST) {
    result = NewFileResult::exists;
  } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // The file system cannot rename without replacing: a hard link never replaces either.
    if (::link(tmp.c_str(), target.c_str()) == 0) {
      result = NewFileResult::written;
    } else if (errno == EEXIST) {
      result = NewFileResult::exists;
    } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      // Nor hard links: look, then rename; only a writer in the same instant can slip between.
      struct stat st{};
      if (::lstat(target.c_str(), &st) == 0) {
        result = NewFileResult::exists;
      } else if (errno == ENOENT && ::rename(tmp.c_str(), target.c_str()) == 0) {
        return NewFileResult::written;
      }
    }
  }
  ::unlink(tmp.c_str());
  return result;
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // links followed
}

// The entries of folder sorted by file name; none when it cannot be listed.
std::optional<std::vector<fs::path>> folderEntries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return entries;
}

// Calls visit(path, bank) for every readable bank file of folder in file-name order until it returns true.
template <typename Visit>
void forEachBank(const fs::path& folder, Visit&& visit) {
  if (!isDirectory(folder)) return;
  const std::optional<std::vector<fs::path>> entries = folderEntries(folder);
  if (!entries) return;
  for (const fs::path& path : *entries) {
    if (!hasBankFileName(path) || !isRegularFile(path)) continue;
    std::string text;
    Bank bank;
    if (!readFileText(path, text) || !readBankText(text, bank)) continue;
    if (visit(path, std::move(bank))) return;
  }
}

// The first bank file whose bank name matches name in any case, with its parsed bank.
std::optional<std::pair<fs::path, Bank>> findBank(const fs::path& folder, std::string_view name) {
  const std::string wanted = upperAscii(name);
  std::optional<std::pair<fs::path, Bank>> found;
  forEachBank(folder, [&](const fs::path& path, Bank&& bank) {
    if (upperAscii(bank.name_) != wanted) return false;
    found.emplace(path, std::move(bank));
    return true;
  });
  return found;
}

// Whether some entry of folder, of any kind, has fileName in any case; none when the folder
// cannot be listed.
std::optional<bool> fileNameTaken(const fs::path& folder, const std::string& fileName) {
  const std::optional<std::vector<fs::path>> entries = folderEntries(folder);
  if (!entries) return std::nullopt;
  const std::string wanted = upperAscii(fileName);
  return std::any_of(entries->begin(), entries->end(),
                     [&](const fs::path& p) { return upperAscii(p.filename().native()) == wanted; });
}

// True when the file system reports an entry (a dangling link included) at path.
bool somethingAt(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

void createFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // failure shows in the checks and writes that follow
}

// The patch as it is stored: name cleaned, every value in its parameter's range.
Patch storedPatch(const Patch& patch) {
  Patch p;
  p.name_ = sanitizeName(patch.name_, kPatchNameMax);
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    const ParamInfo& info = paramTable[bankKeys[i]];
    const double v = patch.values_[i];
    p.values_[i] = std::isnan(v) ? info.default_ : std::clamp(v, info.min_, info.max_);
  }
  p.valid_ = true;
  return p;
}

}  // namespace

const char* storeMessage(StoreResult result) {
  switch (result) {
    case StoreResult::factoryReadOnly: return "FACTORY IS READ-ONLY: STORE INTO A BANK OF YOUR OWN";
    case StoreResult::noName: return "TYPE A NAME FIRST";
    case StoreResult::nameTaken: return "A BANK OF THAT NAME IS THERE ALREADY";
    case StoreResult::unreadable: return "THAT BANK'S FILE CANNOT BE READ: NOTHING STORED";
    case StoreResult::notWritten: return "THE BANK COULD NOT BE WRITTEN";
    case StoreResult::ok:
    default: return "";
  }
}

fs::path banksFolder() {
  if (const char* dir = std::getenv("VESSIN_BANKS_DIR"); dir != nullptr && dir[0] != 0) {
    fs::path path(dir);
    if (path.is_absolute()) return path;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (!ec) return absolute;
  }
  return documentsFolder() / "Vessin Kova" / "Banks";
}

std::string bankFileName(std::string_view bankName) {
  std::string name(bankName);
  for (char& c : name) {
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name + ".txt";
}

bool hasBankFileName(const fs::path& path) {
  // By the string, not path::extension(): the file ".txt" (a bank named "..") has no extension there.
  return path.filename().native().ends_with(".txt");
}

bool readFileText(const fs::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = true;
  try {
    out.clear();
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  ::close(fd);
  return ok;
}

bool writeFileAtomically(const fs::path& path, std::string_view text) {
  const std::optional<fs::path> tmp = writeTemporary(path, text);
  if (!tmp) return false;
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    ::unlink(tmp->c_str());
    return false;
  }
  syncFolder(path);
  return true;
}

NewFileResult writeNewFileAtomically(const fs::path& path, std::string_view text) {
  const std::optional<fs::path> tmp = writeTemporary(path, text);
  if (!tmp) return NewFileResult::failed;
  const NewFileResult result = publishNew(*tmp, path);
  if (result == NewFileResult::written) syncFolder(path);
  return result;
}

std::vector<std::string> listBanks(const fs::path& folder) {
  std::vector<std::string> names;
  forEachBank(folder, [&](const fs::path&, Bank&& bank) {
    names.push_back(std::move(bank.name_));
    return false;
  });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<fs::path> findBankFile(const fs::path& folder, std::string_view name) {
  std::optional<std::pair<fs::path, Bank>> found = findBank(folder, name);
  if (!found) return std::nullopt;
  return std::move(found->first);
}

bool loadBank(const fs::path& folder, std::string_view name, Bank& out) {
  if (isFactoryName(name)) {
    out = factoryBank();
    return true;
  }
  std::optional<std::pair<fs::path, Bank>> found = findBank(folder, name);
  if (!found) return false;
  out = std::move(found->second);
  return true;
}

StoreResult createBank(const fs::path& folder, std::string_view typedName) {
  const std::string name = sanitizeName(typedName, kBankNameMax);
  if (name.empty()) return StoreResult::noName;
  if (isFactoryName(name)) return StoreResult::factoryReadOnly;
  createFolder(folder);
  if (!isDirectory(folder)) return StoreResult::notWritten;
  if (findBank(folder, name)) return StoreResult::nameTaken;
  const std::string fileName = bankFileName(name);
  const std::optional<bool> taken = fileNameTaken(folder, fileName);
  if (!taken) return StoreResult::notWritten;  // nothing is created without looking first
  if (*taken) return StoreResult::nameTaken;

  Bank bank;
  bank.name_ = name;
  switch (writeNewFileAtomically(folder / fileName, writeBankText(bank))) {
    case NewFileResult::written: return StoreResult::ok;
    case NewFileResult::exists: return StoreResult::nameTaken;  // appeared meanwhile: left alone
    case NewFileResult::failed:
    default: return StoreResult::notWritten;
  }
}

StoreResult storePatch(const fs::path& folder, std::string_view bankName, uint32_t slot, const Patch& patch) {
  if (isFactoryName(bankName)) return StoreResult::factoryReadOnly;
  if (slot >= static_cast<uint32_t>(kBankSlots)) return StoreResult::notWritten;
  const std::string name = sanitizeName(bankName, kBankNameMax);
  if (name.empty()) return StoreResult::noName;
  // "factory " cleans to a name that no bank file may carry.
  if (isFactoryName(name)) return StoreResult::factoryReadOnly;
  createFolder(folder);
  const fs::path newTarget = folder / bankFileName(name);
  const Patch stored = storedPatch(patch);

  for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
    if (std::optional<std::pair<fs::path, Bank>> found = findBank(folder, name)) {
      Bank& bank = found->second;
      bank.slots_[slot] = stored;
      return writeFileAtomically(found->first, writeBankText(bank)) ? StoreResult::ok : StoreResult::notWritten;
    }
    if (somethingAt(newTarget)) return StoreResult::unreadable;
    Bank bank;
    bank.name_ = name;
    bank.slots_[slot] = stored;
    const NewFileResult result = writeNewFileAtomically(newTarget, writeBankText(bank));
    if (result == NewFileResult::written) return StoreResult::ok;
    if (result == NewFileResult::failed) return StoreResult::notWritten;
    // Another writer created the file meanwhile: look again and store into what it wrote.
  }
  return StoreResult::notWritten;
}

}  // namespace vessin::ui
