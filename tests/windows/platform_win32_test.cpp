// The Windows forms of the file-system facility, of reading voice files and of controller names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "fs/fs.h"
#include "joystick/product_name.h"
#include "joystick/winmm_read.h"
#include "process/process.h"

namespace {

namespace stdfs = std::filesystem;

// A std::u8string has its own character type, so its bytes are copied unchanged into a std::string
// that can be compared with the facility's results.
std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

struct FolderCase {
  std::string path, folder;
};

TEST(FolderOf, CutsAtTheLastSeparatorAndKeepsARootsSeparator) {
  // A root keeps its separator because "C:" alone means the current directory of that drive, not
  // its root. So "C:\btrx-drums.exe" gives "C:/", while "C:\Music\Kit\btrx-drums.exe" loses the
  // last separator. For a network path the share is the root, hence "//server/share/". A bare file
  // name has no folder and gives an empty string.
  const std::vector<FolderCase> cases = {
      {"C:\\Music\\Kit\\btrx-drums.exe", "C:/Music/Kit"},
      {"C:\\btrx-drums.exe", "C:/"},
      {"\\\\server\\share\\kit\\btrx-drums.exe", "//server/share/kit"},
      {"\\\\server\\share\\btrx-drums.exe", "//server/share/"},
      {"C:/Music/Kit/btrx-drums.exe", "C:/Music/Kit"},
      {"btrx-drums.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(process::FolderOf(c.path), c.folder) << c.path;
}

// A temporary folder of its own, and the current directory given back afterwards.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before a test changes the current directory, so TearDown can return to it.
    saved_ = stdfs::current_path();
    // The process id and the test name keep tests running at the same time out of each other's
    // folders.
    dir_ = stdfs::temp_directory_path() /
           ("btrx-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; a missing folder is
    // no error here.
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
  }
  void TearDown() override {
    // Must come before the removal: Windows does not delete a folder that is a process's current
    // directory.
    stdfs::current_path(saved_);
    stdfs::remove_all(dir_);
  }
  // The folder as the facility writes it: UTF-8 with "/" separators.
  static std::string Facility(const stdfs::path& p) { return Utf8(p.generic_u8string()); }
  static void Touch(const stdfs::path& p, const std::string& bytes = "x") {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  stdfs::path dir_;

 private:
  stdfs::path saved_;
};

TEST_F(InTempFolder, EnterExecutableFolderLeavesTheLaunchFolder) {
  // Starting elsewhere makes the check meaningful: the test cannot pass just because it was
  // launched from the executable's folder.
  stdfs::current_path(dir_);
  ASSERT_TRUE(process::EnterExecutableFolder());
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  const stdfs::path folder = stdfs::path(exe).parent_path();
  // Compares the folders themselves, however they are spelled; the next check is about the exact
  // spelling.
  EXPECT_TRUE(stdfs::equivalent(stdfs::current_path(), folder));
  EXPECT_EQ(fs::CurrentDirectory(), Facility(folder));
}

TEST_F(InTempFolder, CurrentDirectoryUsesSlashesWithATrailingOneOnlyAtADriveRoot) {
  stdfs::current_path(dir_);
  const std::string dir = fs::CurrentDirectory();
  EXPECT_EQ(dir.find('\\'), std::string::npos) << dir;
  EXPECT_NE(dir.back(), '/') << dir;
  EXPECT_TRUE(stdfs::equivalent(stdfs::path(dir), dir_)) << dir;
  // At a drive root the slash has to stay. TearDown leaves this directory again.
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
  EXPECT_EQ(fs::CurrentDirectory(), "C:/");
}

std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  fs::Directory* dir = fs::OpenDirectory(path);
  // Tells a failed open from an empty folder. No real entry can have this name, since Windows
  // forbids "<" and ">" in file names.
  if (!dir) return {"<none>"};
  for (std::string name = fs::NextEntry(dir); !name.empty(); name = fs::NextEntry(dir)) {
    names.push_back(name);
  }
  EXPECT_EQ(fs::NextEntry(dir), "");  // and for every later call
  fs::CloseDirectory(dir);
  return names;
}

// The order the system reports, "." and ".." where it reports them.
std::vector<std::string> SystemOrder(const stdfs::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  // The "*" pattern asks for the folder's contents; without it the call would describe the folder
  // itself. The first entry is already in `data` on return, hence the do-while loop.
  const HANDLE find = FindFirstFileW((folder / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Utf8(stdfs::path(data.cFileName).u8string()));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

TEST_F(InTempFolder, ListsEveryEntryInTheSystemsOrderWithNamesAsUtf8) {
  const stdfs::path sets = dir_ / "sets";
  stdfs::create_directories(sets / "Rock");
  stdfs::create_directories(sets / L"B\u00e4tterie");  // a name of the 8-bit code page
  Touch(sets / "notes.txt");
  Touch(sets / "hidden");
  SetFileAttributesW((sets / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);

  const std::vector<std::string> expected = SystemOrder(sets);
  // Two folders and two files were made; "." and ".." may come on top.
  ASSERT_GE(expected.size(), 4u);
  const std::string base = Facility(sets);
  std::string backslashed = base;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  // Trailing separators of either kind are dropped.
  for (const std::string& path : {base, base + "/", backslashed + "\\"}) {
    EXPECT_EQ(Listing(path), expected) << path;
  }
  const std::vector<std::string> listed = Listing(base);
  // U+00E4 is the two bytes C3 A4 in UTF-8. Spelling them out checks the encoding independently of
  // SystemOrder, which does its own conversion.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "B\xc3\xa4tterie"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "hidden"), listed.end());
}

TEST_F(InTempFolder, OpensNoDirectoryWhereThereIsNone) {
  // A plain file with the right name must be refused just like a missing path.
  Touch(dir_ / "sets");
  EXPECT_EQ(fs::OpenDirectory(Facility(dir_ / "sets")), nullptr);
  EXPECT_EQ(fs::OpenDirectory(Facility(dir_ / "missing")), nullptr);
}

TEST_F(InTempFolder, VoiceFilesMatchWithoutRegardToCase) {
  stdfs::create_directories(dir_ / "sets" / "Rock");
  Touch(dir_ / "sets" / "Rock" / "Red.WAV", "RIFF");
  stdfs::create_directories(dir_ / "sets" / "Rock" / "blue.wav");  // a folder is no voice file
  // Mixes "/" from Facility with backslashes, so reading has to accept both in one path.
  const std::string rock = Facility(dir_) + "\\sets\\Rock\\";

  const auto red = audio::ReadRegularFile(rock + "red.wav");
  ASSERT_TRUE(red.has_value());
  EXPECT_EQ(std::string(red->begin(), red->end()), "RIFF");
  EXPECT_FALSE(audio::ReadRegularFile(rock + "blue.wav").has_value());
  EXPECT_FALSE(audio::ReadRegularFile(rock + "green.wav").has_value());
}

struct NameCase {
  std::string bytes, text;
};

TEST(ProductNameText, EachByteIsTheCharacterOfTheSameCode) {
  // Bytes from 80 to FF become two UTF-8 bytes: E4 gives C3 A4, 80 gives C2 80 and FF gives C3 BF.
  // The explicit length 8 keeps the zero byte and "Junk" in the input, which shows that the text
  // ends at the first zero.
  const std::vector<NameCase> cases = {
      {"Drum Kit", "Drum Kit"},
      {"Tr\xe4ger \x80\xff", "Tr\xc3\xa4ger \xc2\x80\xc3\xbf"},
      {std::string("Kit\0Junk", 8), "Kit"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joystick::ProductNameText(c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
  }
  // No zero byte lies within the 31 bytes passed, so the size alone must end the text; reading on
  // would give more than 31 letters.
  const std::string full(40, 'k');
  EXPECT_EQ(joystick::ProductNameText(full.data(), 31), std::string(31, 'k'));
}

}  // namespace

// The multimedia joystick interface's button read, as a function of its structures: the mask is
// dwButtons (bit i = button i), never dwButtonNumber (how many are down).
namespace {

TEST(WinmmRead, AsksForTheButtons) {
  const JOYINFOEX request = joystick::ButtonRequest();
  // Windows requires the caller to fill in the structure's size, and the flags select which
  // members the query returns.
  EXPECT_EQ(request.dwSize, sizeof(JOYINFOEX));
  EXPECT_TRUE(request.dwFlags & JOY_RETURNBUTTONS);
}

TEST(WinmmRead, GivesTheButtonMaskOrNothingWhenAQueryFailed) {
  struct Case {
    MMRESULT capabilities, position;
    DWORD buttons, buttonNumber;
    std::optional<std::uint32_t> expected;
  };
  // 0x25 is binary 100101: buttons 0, 2 and 5, so three are down. 0x80000001 checks that the
  // highest bit survives. A successful read with nothing pressed gives 0, not an empty result. The
  // two failing rows still carry mask 0x4, so they show that a failure of either query discards
  // it.
  const Case cases[] = {
      {JOYERR_NOERROR, JOYERR_NOERROR, 0x25, 3, 0x25u},
      {JOYERR_NOERROR, JOYERR_NOERROR, 0x4, 1, 0x4u},  // button 2 alone, one button down
      {JOYERR_NOERROR, JOYERR_NOERROR, 0x80000001, 2, 0x80000001u},
      {JOYERR_NOERROR, JOYERR_NOERROR, 0, 0, 0u},
      {JOYERR_PARMS, JOYERR_NOERROR, 0x4, 1, std::nullopt},
      {JOYERR_NOERROR, JOYERR_UNPLUGGED, 0x4, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    // Starts from the real request and fills in the two members by hand, so no joystick is needed.
    JOYINFOEX info = joystick::ButtonRequest();
    info.dwButtons = c.buttons;
    info.dwButtonNumber = c.buttonNumber;
    EXPECT_EQ(joystick::ButtonsRead(c.capabilities, c.position, info), c.expected)
        << std::hex << c.buttons << " " << c.capabilities << " " << c.position;
  }
}

}  // namespace
