// The file-system facility's files and folders, on Linux and on Windows alike: moves that never
// replace what is there (an empty folder included, which a plain rename would replace), the
// exchange where the system has one, what a path names, and whether a path lies in a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fs/files.h"
#include "fs/work_folders.h"

namespace {

namespace stdfs = std::filesystem;

class Files : public testing::Test {
 protected:
  Files() {
    std::random_device device;
    do {
      dir_ = stdfs::temp_directory_path() / ("btrx-files-test-" + std::to_string(device()));
    } while (!stdfs::create_directory(dir_));
  }
  ~Files() override {
    std::error_code ignored;
    stdfs::remove_all(dir_, ignored);
  }
  std::string At(const std::string& name) const { return (dir_ / name).generic_string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  stdfs::path dir_;
};

TEST_F(Files, MoveNeverReplaces) {
  stdfs::create_directories(dir_ / "new");
  Write("new/red.wav", "new");
  stdfs::create_directories(dir_ / "full");
  Write("full/red.wav", "old");
  stdfs::create_directories(dir_ / "empty");

  for (const char* taken : {"full", "empty"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(fs::MoveWithoutReplacing(At("new"), At(taken)).result, fs::Moved::kTargetExists);
    EXPECT_EQ(Read("new/red.wav"), "new");
  }
  EXPECT_EQ(Read("full/red.wav"), "old");
  EXPECT_TRUE(stdfs::is_empty(dir_ / "empty"));

  EXPECT_EQ(fs::MoveWithoutReplacing(At("new"), At("Rock")).result, fs::Moved::kDone);
  EXPECT_EQ(Read("Rock/red.wav"), "new");
  EXPECT_FALSE(stdfs::exists(dir_ / "new"));
  const fs::MoveResult missing = fs::MoveWithoutReplacing(At("new"), At("Jazz"));
  EXPECT_EQ(missing.result, fs::Moved::kFailed);
  EXPECT_NE(missing.error, "");
}

// Swapped whole, or (where the system has no exchange) left as they were.
TEST_F(Files, ExchangeSwapsOrChangesNothing) {
  stdfs::create_directories(dir_ / "a");
  Write("a/red.wav", "a");
  stdfs::create_directories(dir_ / "b");
  Write("b/red.wav", "b");
  const fs::Moved result = fs::Exchange(At("a"), At("b")).result;
  ASSERT_TRUE(result == fs::Moved::kDone || result == fs::Moved::kUnsupported);
  EXPECT_EQ(Read("a/red.wav"), result == fs::Moved::kDone ? "b" : "a");
  EXPECT_EQ(Read("b/red.wav"), result == fs::Moved::kDone ? "a" : "b");
}

TEST_F(Files, KindsAndPlaces) {
  Write("voice.wav", "RIFF");
  Write("empty.wav", "");
  stdfs::create_directories(dir_ / "set/inner");
  EXPECT_EQ(fs::KindOf(At("voice.wav")).kind, fs::Kind::kFile);
  EXPECT_EQ(fs::KindOf(At("voice.wav")).size, 4u);
  EXPECT_EQ(fs::KindOf(At("empty.wav")).size, 0u);
  EXPECT_EQ(fs::KindOf(At("set")).kind, fs::Kind::kFolder);
  EXPECT_EQ(fs::KindOf(At("none.wav")).kind, fs::Kind::kNothing);
  EXPECT_EQ(fs::KindOf(At("none/red.wav")).kind, fs::Kind::kNothing);
  EXPECT_EQ(fs::ReadStart(At("voice.wav"), 2), "RI");
  EXPECT_EQ(fs::WhyUnreadable(At("voice.wav")), "");
  EXPECT_NE(fs::WhyUnreadable(At("none.wav")), "");

  EXPECT_TRUE(fs::IsInside(At("set/inner"), At("set")));
  EXPECT_TRUE(fs::IsInside(At("set/inner/../red.wav"), At("set")));
  EXPECT_FALSE(fs::IsInside(At("set"), At("set")));
  EXPECT_FALSE(fs::IsInside(At("settings/red.wav"), At("set")));
  EXPECT_FALSE(fs::IsInside(At("set/../red.wav"), At("set")));
}

// A folder's name in the path spelt in another case: the same folder where the file system ignores
// case (Windows, in every alphabet), another one where it does not (Linux).
TEST_F(Files, InsideAsTheFileSystemMatchesNames) {
#ifdef _WIN32
  const bool ignoresCase = true;
#else
  const bool ignoresCase = false;
#endif
  const std::pair<const char8_t*, const char8_t*> cases[] = {
      {u8"Set", u8"SET"}, {u8"Ärger", u8"ärger"}, {u8"Σετ", u8"ΣΕΤ"}, {u8"Çay", u8"çAY"}};
  for (const auto& [folder, spelt] : cases) {
    stdfs::create_directories(dir_ / folder / "inner");
    const std::u8string in = (dir_ / spelt / "inner").generic_u8string();
    const std::u8string at = (dir_ / folder).generic_u8string();
    const std::string path(in.begin(), in.end()), set(at.begin(), at.end());
    EXPECT_EQ(fs::IsInside(path, set), ignoresCase) << path;
  }
}

TEST_F(Files, TemporaryFolderIsNewEachTime) {
  std::string error;
  const std::string parent = At("");
  const std::string one = fs::MakeTemporaryFolder(parent, ".made-", &error);
  const std::string two = fs::MakeTemporaryFolder(parent, ".made-", &error);
  ASSERT_NE(one, "") << error;
  ASSERT_NE(two, "") << error;
  EXPECT_NE(one, two);
  EXPECT_EQ(fs::KindOf(one).kind, fs::Kind::kFolder);
  EXPECT_EQ(stdfs::path(one).filename().string().rfind(".made-", 0), 0u);
  Write(stdfs::path(one).filename().string() + "/red.wav", "x");
  fs::RemoveTree(one);
  EXPECT_EQ(fs::KindOf(one).kind, fs::Kind::kNothing);
  EXPECT_EQ(fs::MakeTemporaryFolder(At("none/"), ".made-", &error), "");
  EXPECT_NE(error, "");
}

// A work folder held by its maker stays when abandoned ones are cleared; one that a killed maker
// left (the folder and its mark, no longer held) goes with its mark, and so does a mark alone;
// entries named otherwise are never touched.
TEST_F(Files, AbandonedWorkFoldersGoHeldOnesStay) {
  const std::string parent = At("");
  fs::WorkFolder held = fs::MakeWorkFolder(parent, ".work-");
  ASSERT_NE(held.path, "") << held.error;
  EXPECT_EQ(fs::KindOf(held.mark).kind, fs::Kind::kFile);
  stdfs::create_directories(dir_ / ".work-Aa1Bb2");
  Write(".work-Aa1Bb2/red.wav", "x");
  Write(".work-Aa1Bb2.lock", "");
  Write(".work-Zz9Yy8.lock", "");
  Write(".work-abcdefg", "longer than a work folder's name");
  Write(".work-abc.lock", "shorter");
  stdfs::create_directories(dir_ / "Rock");

  EXPECT_EQ(fs::RemoveAbandonedWorkFolders(parent, ".work-"), std::vector<std::string>{});
  EXPECT_EQ(fs::KindOf(held.path).kind, fs::Kind::kFolder);
  EXPECT_EQ(fs::KindOf(held.mark).kind, fs::Kind::kFile);
  for (const char* gone : {".work-Aa1Bb2", ".work-Aa1Bb2.lock", ".work-Zz9Yy8.lock"}) {
    EXPECT_EQ(fs::KindOf(At(gone)).kind, fs::Kind::kNothing) << gone;
  }
  for (const char* kept : {".work-abcdefg", ".work-abc.lock", "Rock"}) {
    EXPECT_NE(fs::KindOf(At(kept)).kind, fs::Kind::kNothing) << kept;
  }

  EXPECT_EQ(fs::RemoveTree(held.path), "");
  fs::ReleaseWorkFolder(held);
  EXPECT_EQ(fs::KindOf(held.mark).kind, fs::Kind::kNothing);
}

TEST_F(Files, ParentFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/btrx-drums/sets/", "/opt/btrx-drums/"}, {"/opt/btrx-drums/sets", "/opt/btrx-drums/"},
      {"sets/", "./"},                               {"a/sets//", "a/"},
      {"/sets", "/"},                                {"/", ""},
  };
  for (const auto& [folder, parent] : cases) EXPECT_EQ(fs::ParentFolder(folder), parent) << folder;
#ifdef _WIN32
  const std::pair<const char*, const char*> windows[] = {
      {"C:\\Users\\me\\sets\\", "C:/Users/me/"}, {"C:\\sets", "C:/"},  {"C:\\", ""},
      {"C:", ""}, {"\\\\server\\share\\sets", "//server/share/"}, {"\\\\server\\share\\", ""},
  };
  for (const auto& [folder, parent] : windows) {
    EXPECT_EQ(fs::ParentFolder(folder), parent) << folder;
  }
#endif
  EXPECT_TRUE(fs::SameVolume(At(""), At("")));
  EXPECT_FALSE(fs::SameVolume(At(""), At("none")));
}

}  // namespace
