// The bank store seam, always against a temporary banks folder: where the folder is, what is
// listed, found and loaded, what createBank and storePatch write byte for byte, every result with
// its message, and that no write replaces what it must not or leaves a temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "presetter/BankStore.h"

using namespace vessin;
using namespace vessin::ui;
namespace fs = std::filesystem;

namespace {

// Reads with a plain stream, independent of readFileText, so that a fault there cannot hide
// itself. A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file in place and creates no folders. An error is not reported, so the parent
// folder has to exist.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A negative slot gives a bank without patches, and patchName is then ignored. Otherwise that one
// slot gets the default values under the given name; the slot is not range-checked.
std::string bankText(const std::string& name, int slot = -1, const std::string& patchName = "") {
  Bank bank;
  bank.name_ = name;
  if (slot >= 0) {
    bank.slots_[static_cast<size_t>(slot)] = defaultPatch();
    bank.slots_[static_cast<size_t>(slot)].name_ = patchName;
  }
  return writeBankText(bank);
}

// Every entry of a folder (not recursive) with the bytes of its regular files.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a file shows that file's bytes, while a folder
    // or a dangling link becomes "<other>". For those, a comparison notices that the entry has
    // gone or changed kind, but not a change inside it.
    files[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path()) : std::string("<other>");
  }
  return files;
}

void expectNoTemporaries(const fs::path& folder) {
  std::error_code ec;
  // Iterating over a missing folder would throw, and a folder that does not exist holds no
  // temporaries.
  if (!fs::exists(folder, ec)) return;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << "left behind: " << e.path();
  }
}

// Gives kBankKeyCount for an id that is not in bankKeys, which is no valid index into values_.
size_t indexOf(ParamId id) {
  for (size_t i = 0; i < kBankKeyCount; ++i) {
    if (bankKeys[i] == id) return i;
  }
  return kBankKeyCount;
}

// Gives each test a new temporary root with an empty Banks folder in it. The root leaves room for
// things that must lie outside the banks folder, such as link targets, a home folder or folders
// that are still missing.
class BankStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vessin-banks-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself and creates the folder, so the string holds
    // the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "Banks";
    fs::create_directory(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    // remove_all deletes links without following them, and the error_code form keeps a cleanup
    // problem from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  fs::path folder_;
};

// Sets or unsets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable, while "" sets it to an empty text; the folder test uses
  // both. The old value is saved on the first call for a name only, so setting HOME twice still
  // restores what was there before the first.
  void set(const char* name, const char* value) {
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      // Copied at once, because setenv or unsetenv may invalidate the pointer from getenv. An
      // empty optional records that the variable was not set, so the destructor removes it instead
      // of setting it to "".
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(StoreMessage, EveryResult) {
  EXPECT_STREQ(storeMessage(StoreResult::ok), "");
  EXPECT_STREQ(storeMessage(StoreResult::factoryReadOnly), "FACTORY IS READ-ONLY: STORE INTO A BANK OF YOUR OWN");
  EXPECT_STREQ(storeMessage(StoreResult::noName), "TYPE A NAME FIRST");
  EXPECT_STREQ(storeMessage(StoreResult::nameTaken), "A BANK OF THAT NAME IS THERE ALREADY");
  EXPECT_STREQ(storeMessage(StoreResult::unreadable), "THAT BANK'S FILE CANNOT BE READ: NOTHING STORED");
  EXPECT_STREQ(storeMessage(StoreResult::notWritten), "THE BANK COULD NOT BE WRITTEN");
  // Numbers that stand for no result give an empty text, not a null pointer or a read outside a
  // table.
  EXPECT_STREQ(storeMessage(static_cast<StoreResult>(6)), "");
  EXPECT_STREQ(storeMessage(static_cast<StoreResult>(-1)), "");
}

TEST(BankFileNames, Table) {
  // Characters that file systems may refuse become an underscore, then dots and spaces at the end
  // are dropped: "END. . ." shrinks to "END". A name made up of those alone leaves just ".txt",
  // while the dot inside "V1.2" stays.
  const std::pair<const char*, const char*> cases[] = {
      {"MY BANK", "MY BANK.txt"},
      {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J.txt"},
      {"END. . .", "END.txt"},
      {"..", ".txt"},
      {". .", ".txt"},
      {"V1.2", "V1.2.txt"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(bankFileName(name), file) << name;

  EXPECT_TRUE(hasBankFileName("/x/MY BANK.txt"));
  // The path type's extension() is empty for a file called ".txt", so the test has to look at the
  // end of the name instead.
  EXPECT_TRUE(hasBankFileName("/x/.txt"));
  EXPECT_FALSE(hasBankFileName("/x/MY BANK.TXT"));
  // The name of a half-written temporary contains .txt but does not end in it, which keeps it out
  // of the listing.
  EXPECT_FALSE(hasBankFileName("/x/MY BANK.txt.0badf00d.tmp"));
  EXPECT_FALSE(hasBankFileName("/x/txt"));
}

TEST_F(BankStoreTest, BanksFolderFromTheEnvironment) {
  const fs::path home = root_ / "home";
  const fs::path config = root_ / "config";
  fs::create_directories(home / ".config");
  fs::create_directories(config);
  // The two user-dirs.dirs files give different folders, so the result tells which one was read.
  // This one also has a comment, another key and an indented line to get past.
  writeFile(config / "user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  writeFile(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n");

  // In these rows a null pointer unsets the variable and "" leaves it set but empty.
  struct Case {
    const char* what;
    const char* banksDir;
    const char* documentsDir;
    const char* configHome;  // "-" for the folder with the $HOME line
    fs::path expected;
  };
  const fs::path cwd = fs::current_path();
  // The rows take away one source after another: VESSIN_BANKS_DIR, XDG_DOCUMENTS_DIR,
  // user-dirs.dirs, then Documents under HOME. The first is the banks folder itself, the others
  // get "Vessin Kova/Banks" added. A relative banks folder is resolved against the working
  // directory, but a relative XDG_DOCUMENTS_DIR ("Docs") is passed over.
  const Case cases[] = {
      {"VESSIN_BANKS_DIR", "/opt/banks", "/docs", "-", "/opt/banks"},
      {"relative VESSIN_BANKS_DIR", "rel/banks", nullptr, "-", cwd / "rel/banks"},
      {"absolute XDG_DOCUMENTS_DIR", "", "/docs", "-", "/docs/Vessin Kova/Banks"},
      {"user-dirs.dirs with $HOME", nullptr, "Docs", "-", home / "Dokumente/Vessin Kova/Banks"},
      {"user-dirs.dirs under $HOME/.config", nullptr, nullptr, nullptr, "/srv/shared docs/Vessin Kova/Banks"},
      {"relative XDG_CONFIG_HOME is ignored", nullptr, nullptr, "config", "/srv/shared docs/Vessin Kova/Banks"},
      {"no user-dirs.dirs", nullptr, nullptr, "/nonexistent", home / "Documents/Vessin Kova/Banks"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so the variables are back to their old values before the next one.
    ScopedEnv env;
    env.set("HOME", home.c_str());
    env.set("VESSIN_BANKS_DIR", c.banksDir);
    env.set("XDG_DOCUMENTS_DIR", c.documentsDir);
    env.set("XDG_CONFIG_HOME", c.configHome && std::string(c.configHome) == "-" ? config.c_str() : c.configHome);
    EXPECT_EQ(banksFolder(), c.expected) << c.what;
  }

  ScopedEnv env;
  env.set("HOME", home.c_str());
  env.set("VESSIN_BANKS_DIR", nullptr);
  env.set("XDG_DOCUMENTS_DIR", nullptr);
  env.set("XDG_CONFIG_HOME", config.c_str());
  writeFile(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"~/Docs\"\n");
  EXPECT_EQ(banksFolder(), home / "Documents/Vessin Kova/Banks") << "a literal ~ is not a folder";
  // With a relative HOME there is no fixed answer to compare with, so the test asks just for an
  // absolute path without a tilde.
  env.set("HOME", "relative/home");
  const fs::path fallback = banksFolder();
  EXPECT_TRUE(fallback.is_absolute()) << fallback;
  EXPECT_EQ(fallback.string().find('~'), std::string::npos);
  EXPECT_FALSE(fs::exists(home / "Documents")) << "finding the folder creates nothing";
}

TEST_F(BankStoreTest, ReadsNeverCreateTheFolder) {
  // Two missing levels, so that creating even the outer one would be noticed by the check at the
  // end of the reads.
  const fs::path missing = root_ / "missing" / "deeper";
  EXPECT_TRUE(listBanks(missing).empty());
  EXPECT_FALSE(findBankFile(missing, "ANY"));
  Bank out;
  out.name_ = "UNTOUCHED";
  EXPECT_FALSE(loadBank(missing, "ANY", out));
  EXPECT_EQ(out.name_, "UNTOUCHED");
  EXPECT_FALSE(fs::exists(root_ / "missing"));

  // Storing, unlike reading, creates both missing levels and the bank itself.
  EXPECT_EQ(storePatch(missing, "first", 0, defaultPatch()), StoreResult::ok);
  EXPECT_EQ(listBanks(missing), std::vector<std::string>{"FIRST"});
}

TEST_F(BankStoreTest, CreateWritesAnEmptyBankAndMakesTheFolder) {
  const fs::path nested = root_ / "new" / "Vessin Kova" / "Banks";
  // The name is cleaned before it becomes the file name, so both the file and its NAME line say MY
  // BANK.
  EXPECT_EQ(createBank(nested, "  my  bank "), StoreResult::ok);
  EXPECT_EQ(readFile(nested / "MY BANK.txt"), "VESSIN KOVA BANK 1\nNAME MY BANK\n");
  EXPECT_EQ(listBanks(nested), std::vector<std::string>{"MY BANK"});
  expectNoTemporaries(nested);
}

TEST_F(BankStoreTest, CreateResultsAndNothingOverwritten) {
  writeFile(folder_ / "MY BANK.txt", bankText("MY BANK", 4, "KEEP"));
  fs::create_directory(folder_ / "TAKEN.txt");
  writeFile(folder_ / "BROKEN.txt", "not a bank\n");
  // The file name and the bank name differ here and in the next file, so each of the two kinds of
  // clash is tested without the other.
  writeFile(folder_ / "Lower.txt", bankText("SOMETHING"));
  writeFile(folder_ / "elsewhere.txt", bankText("HIDDEN"));
  writeFile(folder_ / "NOTES.TXT", "not a bank either\n");
  const auto before = snapshot(folder_);

  // A name is taken if a bank already has it or if its file name exists in some letter case,
  // whatever that entry is. NOTES.TXT is no bank file, yet on a file system that ignores case
  // NOTES.txt would overwrite it.
  const std::pair<const char*, StoreResult> cases[] = {
      {"", StoreResult::noName},
      {" \x01\t ", StoreResult::noName},
      {"factory", StoreResult::factoryReadOnly},
      {"  FaCtOrY ", StoreResult::factoryReadOnly},
      {"my bank", StoreResult::nameTaken},     // differs only in case
      {"MY BANK", StoreResult::nameTaken},
      {"taken", StoreResult::nameTaken},       // its file name is a folder
      {"broken", StoreResult::nameTaken},      // its file name is an unreadable file
      {"lower", StoreResult::nameTaken},       // its file name in another case
      {"notes", StoreResult::nameTaken},       // even when that file is no bank file
      {"hidden", StoreResult::nameTaken},      // a bank of that name in another file
  };
  for (const auto& [name, result] : cases) EXPECT_EQ(createBank(folder_, name), result) << '"' << name << '"';
  // Compares names and bytes, so a refused call that wrote something first would show here.
  EXPECT_EQ(snapshot(folder_), before);

  EXPECT_EQ(createBank(folder_, "fresh"), StoreResult::ok);
  // Sorted by bank name. TAKEN, BROKEN and NOTES block a new bank but are not listed, because none
  // of them can be read as one.
  EXPECT_EQ(listBanks(folder_), (std::vector<std::string>{"FRESH", "HIDDEN", "MY BANK", "SOMETHING"}));
  expectNoTemporaries(folder_);

  writeFile(root_ / "plain file", "x");
  // A plain file stands where the folder should be, so the folder cannot be made.
  EXPECT_EQ(createBank(root_ / "plain file", "any"), StoreResult::notWritten);
}

// ".." makes the file ".txt": still a bank file, so the new bank is listed and found.
TEST_F(BankStoreTest, BankNamedDotDotStaysVisible) {
  EXPECT_EQ(createBank(folder_, ".."), StoreResult::ok);
  // The dots are lost from the file name only; the NAME line keeps them, and the bank is found by
  // that line.
  EXPECT_EQ(readFile(folder_ / ".txt"), "VESSIN KOVA BANK 1\nNAME ..\n");
  EXPECT_EQ(listBanks(folder_), std::vector<std::string>{".."});
  EXPECT_EQ(storePatch(folder_, "..", 1, defaultPatch()), StoreResult::ok);
  Bank bank;
  ASSERT_TRUE(loadBank(folder_, "..", bank));
  EXPECT_TRUE(bank.slots_[1].valid_);
}

TEST_F(BankStoreTest, StoreWritesTheBankByteForByte) {
  Patch patch = defaultPatch();
  // The tab is dropped, not turned into a space, as " Fac\ttory" in the refusal table also shows.
  // The double space becomes one and the end is cut, giving "LEAD ONE WITH".
  patch.name_ = " lead\t one  with a long name";
  patch.values_[indexOf(filterCutoff)] = 99999;
  // NaN compares false with both limits, so clamping cannot settle it and the parameter's default
  // is stored. The infinities do have a nearest limit: 36 for outputLevel and 0 for ampSustain.
  patch.values_[indexOf(osc1Gain)] = std::numeric_limits<double>::quiet_NaN();
  patch.values_[indexOf(outputLevel)] = std::numeric_limits<double>::infinity();
  patch.values_[indexOf(ampSustain)] = -std::numeric_limits<double>::infinity();
  patch.values_[indexOf(modRate)] = 0.7;
  patch.valid_ = false;  // the store marks it
  ASSERT_EQ(storePatch(folder_, " live ", 7, patch), StoreResult::ok);

  Bank expected;
  expected.name_ = "LIVE";
  Patch& stored = expected.slots_[7];
  stored = defaultPatch();
  stored.name_ = "LEAD ONE WITH";
  stored.values_[indexOf(filterCutoff)] = 20000;
  stored.values_[indexOf(osc1Gain)] = 0.8;  // NaN: the default
  stored.values_[indexOf(outputLevel)] = 36;
  stored.values_[indexOf(ampSustain)] = 0;
  stored.values_[indexOf(modRate)] = 0.7;
  const std::string text = readFile(folder_ / "LIVE.txt");
  EXPECT_EQ(text, writeBankText(expected));
  // The comparison above uses the writer on both sides and would miss a fault in the writer
  // itself, so a few lines are also checked as literal text.
  EXPECT_NE(text.find("\nPATCH 07 LEAD ONE WITH\n"), std::string::npos);
  EXPECT_NE(text.find("\nosc1Gain 0.8\n"), std::string::npos);
  EXPECT_NE(text.find("\noutputLevel 36\n"), std::string::npos);

  Patch second = defaultPatch();
  second.name_ = "second";
  ASSERT_EQ(storePatch(folder_, "LIVE", 8, second), StoreResult::ok);
  // The same slot is stored a second time under another spelling of the bank name. It must replace
  // slot 8 and leave slot 7 as it was.
  second.name_ = "replaced";
  second.values_[indexOf(chorus)] = 2;
  ASSERT_EQ(storePatch(folder_, "live", 8, second), StoreResult::ok);
  Bank back;
  ASSERT_TRUE(loadBank(folder_, "Live", back));
  EXPECT_EQ(back.slots_[7], stored);
  EXPECT_EQ(back.slots_[8].name_, "REPLACED");
  EXPECT_EQ(back.slots_[8].values_[indexOf(chorus)], 2.0);
  // One entry in the folder means that " live ", "LIVE" and "live" went to the same file and that
  // no temporary stayed.
  EXPECT_EQ(snapshot(folder_).size(), 1u);
}

TEST_F(BankStoreTest, StoreResultsAndNothingOverwritten) {
  // The PATCH block has no END, so the file does not parse. Storing into it would lose whatever it
  // holds, hence the refusal.
  writeFile(folder_ / "BROKEN.txt", "VESSIN KOVA BANK 1\nNAME BROKEN\nPATCH 01 x\n");
  fs::create_directory(folder_ / "FOLDER.txt");
  // fs::exists follows links and says false for this one, so a simple existence check would take
  // the name as free.
  fs::create_symlink(root_ / "nowhere", folder_ / "DANGLING.txt");
  const auto before = snapshot(folder_);
  struct Case {
    const char* bank;
    uint32_t slot;
    StoreResult result;
  };
  // The first two rows with bad slots show the order of the checks: FACTORY with slot 100 is
  // refused for its name, "live" with slot 100 for its slot. Slots run from 0 to 99.
  const Case cases[] = {
      {"FACTORY", 50, StoreResult::factoryReadOnly},
      {"factory", 100, StoreResult::factoryReadOnly},
      {"factory ", 1, StoreResult::factoryReadOnly},  // cleans to FACTORY: no such file may be written
      {" Fac\ttory", 1, StoreResult::factoryReadOnly},
      {"live", 100, StoreResult::notWritten},
      {"live", 0xFFFFFFFFu, StoreResult::notWritten},
      {"", 1, StoreResult::noName},
      {"\x02 \x7F", 1, StoreResult::noName},
      {"broken", 1, StoreResult::unreadable},
      {"folder", 1, StoreResult::unreadable},
      {"dangling", 1, StoreResult::unreadable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storePatch(folder_, c.bank, c.slot, defaultPatch()), c.result) << '"' << c.bank << "\" " << c.slot;
  }
  EXPECT_EQ(snapshot(folder_), before);
  // The write must not go through the dangling link and create its target.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));

  const fs::path missing = root_ / "missing";
  EXPECT_EQ(storePatch(missing, "live", 100, defaultPatch()), StoreResult::notWritten);
  EXPECT_FALSE(fs::exists(missing)) << "slot 100 touches nothing";
}

// Banks are found by the name inside the file; of two files with one name, the first in
// file-name order is used by loading and storing alike.
TEST_F(BankStoreTest, BanksAreFoundByTheNameInside) {
  // Written in mixed order, so that a search that takes the files as the folder happens to return
  // them is unlikely to meet a.txt first.
  for (const char* letter : {"e", "b", "h", "a", "g", "c", "f", "d"}) {
    writeFile(folder_ / (std::string(letter) + ".txt"), bankText("TWIN", 1, std::string("FROM ") + letter));
  }
  writeFile(folder_ / "zz-other.txt", bankText("STAGE"));
  EXPECT_EQ(listBanks(folder_), (std::vector<std::string>{"STAGE", "TWIN"}));  // TWIN once
  EXPECT_EQ(findBankFile(folder_, "twin"), folder_ / "a.txt");
  Bank bank;
  ASSERT_TRUE(loadBank(folder_, "twin", bank));
  EXPECT_EQ(bank.slots_[1].name_, "FROM A");

  // The bytes of two other twins are kept, to show that the store changes just the file it found.
  const std::string b = readFile(folder_ / "b.txt");
  const std::string h = readFile(folder_ / "h.txt");
  ASSERT_EQ(storePatch(folder_, "twin", 2, defaultPatch()), StoreResult::ok);
  ASSERT_EQ(storePatch(folder_, "stage", 3, defaultPatch()), StoreResult::ok);
  EXPECT_EQ(readFile(folder_ / "b.txt"), b);
  EXPECT_EQ(readFile(folder_ / "h.txt"), h);
  // Slot 1 still says FROM A and slot 2 is new: the patch was added to the contents of a.txt, the
  // file that loading uses as well.
  ASSERT_TRUE(loadBank(folder_, "TWIN", bank));
  EXPECT_EQ(bank.slots_[1].name_, "FROM A");
  EXPECT_TRUE(bank.slots_[2].valid_);
  // The bank goes back to zz-other.txt, where it was found. A second file named after the bank
  // would leave two banks called STAGE.
  EXPECT_FALSE(fs::exists(folder_ / "STAGE.txt"));
  ASSERT_TRUE(loadBank(folder_, "STAGE", bank));
  EXPECT_TRUE(bank.slots_[3].valid_);
  expectNoTemporaries(folder_);
}

TEST_F(BankStoreTest, WhatCountsAsABankFile) {
  writeFile(folder_ / "ok.txt", bankText("OK"));
  writeFile(folder_ / "b.txt", bankText("ALPHA"));
  // The next two files hold valid banks and fail on the file name alone. The three after them have
  // a good name and fail on their contents: the reserved name, a stray END and no text.
  writeFile(folder_ / "upper.TXT", bankText("UPPER"));
  writeFile(folder_ / "noext", bankText("NOEXT"));
  writeFile(folder_ / "factory.txt", "VESSIN KOVA BANK 1\nNAME Factory\n");
  writeFile(folder_ / "broken.txt", "VESSIN KOVA BANK 1\nNAME BROKEN\nEND\n");
  writeFile(folder_ / "empty.txt", "");
  writeFile(folder_ / "OK.txt.0badf00d.tmp", bankText("HALF WRITTEN"));
  fs::create_directories(folder_ / "sub");
  // A valid bank one level down, which shows that subfolders are not searched.
  writeFile(folder_ / "sub" / "inner.txt", bankText("INNER"));
  fs::create_directory(folder_ / "dir.txt");
  writeFile(root_ / "outside", bankText("LINKED"));
  // A link counts as what it points to, so this one is listed although its target lies outside the
  // folder.
  fs::create_symlink(root_ / "outside", folder_ / "link.txt");
  EXPECT_EQ(listBanks(folder_), (std::vector<std::string>{"ALPHA", "LINKED", "OK"}));
  EXPECT_FALSE(findBankFile(folder_, "UPPER"));
  EXPECT_FALSE(findBankFile(folder_, "INNER"));
  Bank out;
  out.name_ = "UNTOUCHED";
  EXPECT_FALSE(loadBank(folder_, "BROKEN", out));
  // The caller's bank stays as it was when the load fails.
  EXPECT_EQ(out.name_, "UNTOUCHED");
}

TEST_F(BankStoreTest, WholeFileWrites) {
  const fs::path target = folder_ / "file.txt";
  EXPECT_TRUE(writeFileAtomically(target, "one\r\n"));
  // The second text is shorter than the first, so leftover bytes of the old file would show.
  EXPECT_TRUE(writeFileAtomically(target, "two"));
  EXPECT_EQ(readFile(target), "two");
  std::string text;
  EXPECT_TRUE(readFileText(target, text));
  EXPECT_EQ(text, "two");
  writeFile(folder_ / "empty", "");
  // text still holds "two" from the read before, so this also checks that an empty file clears it.
  EXPECT_TRUE(readFileText(folder_ / "empty", text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(readFileText(folder_ / "absent", text));
  // Opening a folder for reading can succeed on Linux, so a successful open alone does not prove
  // that there is a file.
  EXPECT_FALSE(readFileText(folder_, text)) << "a folder is no file";

  // The variant for new files refuses an existing target and reports it as a result of its own,
  // apart from a failed write.
  EXPECT_EQ(writeNewFileAtomically(target, "three"), NewFileResult::exists);
  EXPECT_EQ(readFile(target), "two");
  EXPECT_EQ(writeNewFileAtomically(folder_ / "new.txt", "four"), NewFileResult::written);
  EXPECT_EQ(readFile(folder_ / "new.txt"), "four");

  // Missing parent folders are not created at this level; that is left to createBank and
  // storePatch.
  EXPECT_FALSE(writeFileAtomically(folder_ / "no" / "such" / "folder.txt", "x"));
  // The folder is not empty, so it can be neither replaced by a rename nor removed as an empty
  // one. The failed attempt must also clean up its temporary file.
  fs::create_directories(folder_ / "full.txt" / "inside");
  EXPECT_FALSE(writeFileAtomically(folder_ / "full.txt", "x")) << "a folder cannot be replaced";
  EXPECT_TRUE(fs::is_directory(folder_ / "full.txt"));
  expectNoTemporaries(folder_);
}

// A write that runs out of room (here: a file size limit in a child process) keeps the old file
// byte for byte and leaves no temporary file.
TEST_F(BankStoreTest, FailedWriteKeepsTheOldFile) {
  ASSERT_EQ(storePatch(folder_, "live", 1, defaultPatch()), StoreResult::ok);
  const auto before = snapshot(folder_);
  const std::string old = readFile(folder_ / "LIVE.txt");
  // The child may write 200 bytes per file. The old text has to be longer than that, so that the
  // larger new one is sure to hit the limit.
  ASSERT_GT(old.size(), 200u);

  // Runs the body in a forked child, because the lowered limit would otherwise stay with the test
  // process. The result travels back as the exit status, so it has to fit in 8 bits.
  const auto inChild = [](auto&& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write fail with an
      // error that the store can handle.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{200, 200};
      setrlimit(RLIMIT_FSIZE, &limit);
      // _exit skips destructors and exit handlers, so the child neither removes the parent's
      // temporary folder nor flushes copied test output.
      _exit(static_cast<int>(body()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that died from a signal gives -1, which an exit status cannot be, so a crash is not
    // taken for a result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const fs::path folder = folder_;
  EXPECT_EQ(inChild([&] { return storePatch(folder, "live", 2, defaultPatch()); }),
            static_cast<int>(StoreResult::notWritten));
  // A bank that does not exist yet is the other case: the failed write must leave no new file,
  // which the snapshot comparison below checks.
  EXPECT_EQ(inChild([&] { return storePatch(folder, "another", 2, defaultPatch()); }),
            static_cast<int>(StoreResult::notWritten));
  EXPECT_EQ(readFile(folder_ / "LIVE.txt"), old);
  EXPECT_EQ(snapshot(folder_), before);
  expectNoTemporaries(folder_);
}
