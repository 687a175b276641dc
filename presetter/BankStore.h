// The bank store: the banks folder, the bank files in it (listing, finding, loading) and the two
// writes (a new empty bank, a patch into a slot), each replacing files only through a temporary
// file and a rename. No state, no caching: every call looks at the folder as it is.
// [main-thread]: every call blocks on file input and output. No exception leaves these functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presetter/BankFile.h"

namespace vessin::ui {

/// The outcome of a write; storeMessage gives the text the presetter shows for it.
enum class StoreResult : int32_t {
  ok = 0,
  factoryReadOnly = 1,
  noName = 2,
  nameTaken = 3,
  unreadable = 4,
  notWritten = 5,
};

/// The message of a result: "" for ok and for any value outside 1..5.
const char* storeMessage(StoreResult result);

/// The banks folder, always absolute: VESSIN_BANKS_DIR when set and not empty (a relative value
/// is taken from the current folder), else the documents folder + "Vessin Kova/Banks".
/// Reads the environment; creates nothing.
std::filesystem::path banksFolder();

/// The file name of a new bank: the nine characters / \ : * ? " < > | become "_", trailing dots
/// and spaces go, ".txt" follows. A name of only dots and spaces gives ".txt".
std::string bankFileName(std::string_view bankName);

/// True when path names a bank file: the file name ends in ".txt" (case-sensitive).
bool hasBankFileName(const std::filesystem::path& path);

/// Reads the whole file as raw bytes into out. False when it cannot be opened or a read fails;
/// out is then unspecified. An empty file reads as "".
bool readFileText(const std::filesystem::path& path, std::string& out);

/// Replaces the file at path with text through a temporary file in the same folder (created
/// exclusively, written, flushed to disk, renamed over path). On failure the old file is unchanged
/// and no temporary file is left. True when path now holds exactly text.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text);

/// What writeNewFileAtomically did.
enum class NewFileResult : int32_t { written = 0, exists = 1, failed = 2 };

/// As writeFileAtomically, but publishes the file only when nothing is at path at that moment;
/// an entry that appeared meanwhile is never replaced (exists).
NewFileResult writeNewFileAtomically(const std::filesystem::path& path, std::string_view text);

/// Names of the readable banks of folder, sorted by byte value, without duplicates. Empty when the
/// folder does not exist. Unreadable files are skipped without a message.
std::vector<std::string> listBanks(const std::filesystem::path& folder);

/// The file of the bank whose name (upper-cased) equals name (upper-cased): the first such file in
/// file-name order, or none.
std::optional<std::filesystem::path> findBankFile(const std::filesystem::path& folder, std::string_view name);

/// Loads a bank by name: the built-in bank for "FACTORY" in any case, else the file that
/// findBankFile gives. True and the bank in out; false and out untouched.
bool loadBank(const std::filesystem::path& folder, std::string_view name, Bank& out);

/// Creates an empty bank named sanitizeName(typedName, 12), creating the folder when missing.
/// noName, factoryReadOnly, nameTaken (a bank of that name, or any entry with its file name in any
/// case), notWritten, or ok.
StoreResult createBank(const std::filesystem::path& folder, std::string_view typedName);

/// Stores patch into slot of the bank named bankName (its file is created when there is none):
/// name cleaned, values clamped (a NaN becomes the default). factoryReadOnly, notWritten (slot 100
/// or more, or the write failed), noName, unreadable (the bank's file, or whatever stands at its
/// file name, cannot be read as a bank), or ok.
StoreResult storePatch(const std::filesystem::path& folder, std::string_view bankName, uint32_t slot,
                       const Patch& patch);

}  // namespace vessin::ui
