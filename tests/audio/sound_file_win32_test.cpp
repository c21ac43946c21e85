// A voice file's identity on Windows: what GetFileInformationByHandle reports, made into the
// identity that tells an unchanged file from a changed or another one (the bank reloads a voice
// whose identity changed and keeps one whose identity did not).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "audio/sound_file_win32.h"

namespace {

namespace stdfs = std::filesystem;
using audio::FileIdentity;

// Starts from an all-zero structure, so fields the caller can't set stay zero. Creation time,
// access time, attributes and link count get fixed values, which means the expected identities in
// the cases hold only if those fields are ignored.
BY_HANDLE_FILE_INFORMATION Info(DWORD volume, DWORD indexHigh, DWORD indexLow, DWORD sizeHigh,
                                DWORD sizeLow, DWORD writtenHigh, DWORD writtenLow) {
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwVolumeSerialNumber = volume;
  info.nFileIndexHigh = indexHigh;
  info.nFileIndexLow = indexLow;
  info.nFileSizeHigh = sizeHigh;
  info.nFileSizeLow = sizeLow;
  info.ftLastWriteTime.dwHighDateTime = writtenHigh;
  info.ftLastWriteTime.dwLowDateTime = writtenLow;
  // What the identity leaves out: when the file was made or last read, and its attributes.
  info.ftCreationTime.dwLowDateTime = 7;
  info.ftLastAccessTime.dwLowDateTime = 9;
  info.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  info.nNumberOfLinks = 1;
  return info;
}

// The expected identity is written in the order volume, index, size, whole seconds, remaining
// nanoseconds, with `what` naming the case in a failure message.
struct IdentityCase {
  const char* what;
  BY_HANDLE_FILE_INFORMATION info;
  FileIdentity identity;
};

TEST(FileIdentityOf, JoinsTheHalvesAndCountsTheWriteTimeIn100NanosecondSteps) {
  // 133'000'000'001'234'567 steps of 100 ns: 13'300'000'000 s and 123'456'700 ns.
  constexpr std::uint64_t kWritten = 133'000'000'001'234'567;
  const DWORD writtenHigh = static_cast<DWORD>(kWritten >> 32);
  const DWORD writtenLow = static_cast<DWORD>(kWritten);
  // Each row pins one part of the arithmetic. In "low halves", 10'000'001 steps give 1 s and one
  // step over, 100 ns. In "high halves", a high word of 1 is 4'294'967'296 steps: 429 s, and the
  // 4'967'296 left over make 496'729'600 ns. "largest" keeps the write time at the signed 64-bit
  // maximum, while index and size fill all 64 bits.
  const IdentityCase cases[] = {
      {"nothing", Info(0, 0, 0, 0, 0, 0, 0), {0, 0, 0, 0, 0}},
      {"low halves", Info(5, 0, 2, 0, 3, 0, 10'000'001), {5, 2, 3, 1, 100}},
      {"high halves", Info(5, 1, 0, 2, 0, 1, 0),
       {5, std::uint64_t{1} << 32, std::uint64_t{2} << 32, 429, 496'729'600}},
      {"both halves", Info(0xdeadbeef, 0x12, 0x34, 0x2, 0x80000000, writtenHigh, writtenLow),
       {0xdeadbeef, 0x12'0000'0034, 0x2'8000'0000, 13'300'000'000, 123'456'700}},
      {"largest", Info(0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff,
                       0xffffffff),
       {0xffffffff, UINT64_MAX, UINT64_MAX, 922'337'203'685, 477'580'700}},
  };
  for (const auto& c : cases) EXPECT_EQ(audio::IdentityOf(c.info), c.identity) << c.what;
}

TEST(FileIdentityOf, EveryFieldThatTellsFilesApartChangesTheIdentity) {
  const auto base = Info(1, 2, 3, 4, 5, 6, 7);
  // Each of the first seven entries differs from `base` in a single argument, so a field dropped
  // from the identity fails under its own case number. The last swaps 2 and 3, which would go
  // unnoticed if the halves were merely added together.
  const std::vector<BY_HANDLE_FILE_INFORMATION> changed = {
      Info(9, 2, 3, 4, 5, 6, 7), Info(1, 9, 3, 4, 5, 6, 7), Info(1, 2, 9, 4, 5, 6, 7),
      Info(1, 2, 3, 9, 5, 6, 7), Info(1, 2, 3, 4, 9, 6, 7), Info(1, 2, 3, 4, 5, 9, 7),
      Info(1, 2, 3, 4, 5, 6, 8),  // one step of 100 ns later
      Info(1, 3, 2, 4, 5, 6, 7),  // the index's halves the other way round
  };
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_NE(audio::IdentityOf(changed[i]), audio::IdentityOf(base)) << "case " << i;
  }
  auto other = base;
  other.ftLastAccessTime.dwLowDateTime = 1234;
  other.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(audio::IdentityOf(other), audio::IdentityOf(base)) << "a read is no change";
}

// Real files in a temporary folder of their own.
class FileIdentityOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running at the same time out of each other's
    // folders.
    dir_ = stdfs::temp_directory_path() /
           ("btrx-identity-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so whatever an earlier run left under this name goes
    // first.
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const stdfs::path path = dir_ / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // caller sets the time or identifies the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
  }
  // Sets the file's last write time to `steps` of 100 ns since 1601.
  static void SetWritten(const std::string& path, std::uint64_t steps) {
    // Permission to write attributes is enough for setting times. The share mode of 0 needs the
    // file to have no conflicting handle open, and OPEN_EXISTING makes a wrong path fail instead
    // of creating a file.
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion leaves only this helper, which must return void for it; the calling test
    // carries on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME holds its low half first.
    FILETIME written{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    // The null arguments leave creation and access time as they are. A non-fatal check lets the
    // handle be closed even on failure.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }

  stdfs::path dir_;
};

TEST_F(FileIdentityOnDisk, StaysForAnUnchangedFileAndIsWhatTheReadSaw) {
  const std::string kick = Write("kick.wav", "RIFF0000");
  const auto first = audio::IdentifyRegularFile(kick);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 8u);
  EXPECT_EQ(audio::IdentifyRegularFile(kick), first);
  FileIdentity read;
  ASSERT_TRUE(audio::ReadRegularFile(kick, &read).has_value());
  // The identity reported along with the bytes has to match the one asked for by path, or an
  // unchanged file would look changed after loading.
  EXPECT_EQ(read, *first);
}

TEST_F(FileIdentityOnDisk, TellsAChangedFileAndAnotherFileApart) {
  constexpr std::uint64_t kWritten = 133'000'000'000'000'000;
  const std::string kick = Write("kick.wav", "RIFF0000");
  const std::string snare = Write("snare.wav", "RIFF0000");
  SetWritten(kick, kWritten);
  // Equal size and equal time leave the file index to tell the two apart.
  SetWritten(snare, kWritten);
  const auto kickBefore = audio::IdentifyRegularFile(kick);
  const auto snareBefore = audio::IdentifyRegularFile(snare);
  ASSERT_TRUE(kickBefore && snareBefore);
  EXPECT_EQ(kickBefore->modifiedSeconds, 13'300'000'000);
  EXPECT_NE(*kickBefore, *snareBefore) << "same size and time, another file";

  SetWritten(kick, kWritten + 1);  // rewritten within the same second
  const auto touched = audio::IdentifyRegularFile(kick);
  ASSERT_TRUE(touched.has_value());
  EXPECT_NE(*touched, *kickBefore);

  Write("kick.wav", "RIFF00000000");
  // Writing moved the time on, so it is put back: the difference must not come from the time, and
  // the size has gone from 8 to 12.
  SetWritten(kick, kWritten);  // a new content with the old time
  const auto grown = audio::IdentifyRegularFile(kick);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(grown->size, 12u);
  EXPECT_NE(*grown, *kickBefore);
}

TEST_F(FileIdentityOnDisk, NothingForAFolderOrAMissingFile) {
  // The folder carries a sound file's name, so it has to be refused for what it is; ride.wav is
  // never created.
  stdfs::create_directories(dir_ / "toms.wav");
  EXPECT_FALSE(audio::IdentifyRegularFile((dir_ / "toms.wav").string()).has_value());
  EXPECT_FALSE(audio::IdentifyRegularFile((dir_ / "ride.wav").string()).has_value());
}

}  // namespace
