#include "fs/fs.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop.h"

namespace {

struct FolderCase {
  std::string path, folder;
};

TEST(FolderOf, CutsAtTheLastSeparator) {
  const std::vector<FolderCase> cases = {
      {"/opt/drums/btrx-drums", "/opt/drums"},
      {"/btrx-drums", "/"},
      {"/a b/c\\d/btrx-drums", "/a b/c\\d"},  // a backslash is an ordinary character here
      {"btrx-drums", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::FolderOf(c.path), c.folder) << c.path;
}

// Keeps the test process's current directory as it was.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(saved_); }
  desktop::TempDir dir_;

 private:
  std::filesystem::path saved_;
};

TEST_F(InFolder, EnterExecutableFolderLeavesTheLaunchFolder) {
  std::filesystem::current_path(dir_.path());
  ASSERT_TRUE(fs::EnterExecutableFolder());
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::filesystem::current_path(), exe.parent_path());
  EXPECT_EQ(fs::CurrentDirectory(), exe.parent_path().string());
}

TEST_F(InFolder, CurrentDirectoryHasNoTrailingSeparatorButAtTheRoot) {
  std::filesystem::current_path(dir_.path());
  EXPECT_EQ(fs::CurrentDirectory(), std::filesystem::canonical(dir_.path()).string());
  std::filesystem::current_path("/");
  EXPECT_EQ(fs::CurrentDirectory(), "/");
}

std::vector<std::string> ReaddirOrder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}

TEST_F(InFolder, ListsEveryEntryInFileSystemOrder) {
  const std::string sets = dir_.path() + "/sets";
  for (const char* name : {"Rock", "Jazz", ".hidden", "with space", "\xff\xfe"})
    desktop::MakeDir(sets + "/" + name);
  desktop::WriteFile(sets + "/notes.txt", "x");

  for (const std::string& spelled : {sets, sets + "/", sets + "//"}) {
    fs::Directory* dir = fs::OpenDirectory(spelled);
    ASSERT_NE(dir, nullptr) << spelled;
    std::vector<std::string> got;
    for (std::string name = fs::NextEntry(dir); !name.empty(); name = fs::NextEntry(dir))
      got.push_back(name);
    EXPECT_EQ(fs::NextEntry(dir), "") << "stays at the end";
    fs::CloseDirectory(dir);
    EXPECT_EQ(got, ReaddirOrder(sets)) << spelled;
    EXPECT_EQ(got.size(), 8u);
  }
}

TEST_F(InFolder, OpenDirectoryRefusesMissingPathsAndFiles) {
  desktop::WriteFile(dir_.path() + "/sets", "not a folder");
  EXPECT_EQ(fs::OpenDirectory(dir_.path() + "/sets/"), nullptr);
  EXPECT_EQ(fs::OpenDirectory(dir_.path() + "/missing/"), nullptr);
  fs::Directory* root = fs::OpenDirectory("//");
  EXPECT_NE(root, nullptr) << "the root stays the root";
  fs::CloseDirectory(root);
}

TEST(WriteLine, EndsWithCrLfAndIsFlushed) {
  desktop::TempDir dir;
  const std::string file = dir.path() + "/out";
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_TRUE(freopen(file.c_str(), "w", stdout));
  fs::WriteLine("/x/sets/Rock/red.wav");
  // Read while stdout is still open: the line must already be on disk.
  const std::string bytes = desktop::ReadFile(file);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(bytes, "/x/sets/Rock/red.wav\r\n");
}

}  // namespace
