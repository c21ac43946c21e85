/*
 * Checks the folder functions against the real file system: the current directory, the walk
 * through a folder's entries and the question whether a path is a folder. The tests make what they
 * need under the fixture's dir_. A walk runs from OpenDirectory through NextEntry, until that
 * gives an empty name, to CloseDirectory, and its result is held against readdir's own.
 */
#include "fs/fs.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop.h"
#include "in_folder.h"

namespace {

TEST_F(InFolder, CurrentDirectoryHasNoTrailingSeparatorButAtTheRoot) {
  std::filesystem::current_path(dir_.path());
  // The system reports the working directory with links resolved, so the expected path has to be
  // canonical too.
  EXPECT_EQ(fs::CurrentDirectory(), std::filesystem::canonical(dir_.path()).string());
  std::filesystem::current_path("/");
  EXPECT_EQ(fs::CurrentDirectory(), "/");
}

// The yardstick for the walk: readdir's sequence as it comes, unsorted, with "." and ".." left in.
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
    // Five folders, notes.txt, "." and ".." make eight: hidden names, dot entries and the name
    // that is not valid UTF-8 all come through.
    EXPECT_EQ(got.size(), 8u);
  }
}

TEST_F(InFolder, OpenDirectoryRefusesMissingPathsAndFiles) {
  desktop::WriteFile(dir_.path() + "/sets", "not a folder");
  EXPECT_EQ(fs::OpenDirectory(dir_.path() + "/sets/"), nullptr);
  EXPECT_EQ(fs::OpenDirectory(dir_.path() + "/missing/"), nullptr);
  // Dropping every trailing slash would turn this path into an empty one.
  fs::Directory* root = fs::OpenDirectory("//");
  EXPECT_NE(root, nullptr) << "the root stays the root";
  fs::CloseDirectory(root);
}

TEST_F(InFolder, IsFolderFollowsLinksAndRefusesEverythingElse) {
  const std::string d = dir_.path();
  desktop::MakeDir(d + "/Rock");
  desktop::WriteFile(d + "/notes.txt", "x");
  std::filesystem::create_directory_symlink(d + "/Rock", d + "/link");
  std::filesystem::create_symlink(d + "/gone", d + "/dangling");
  EXPECT_TRUE(fs::IsFolder(d + "/Rock"));
  EXPECT_TRUE(fs::IsFolder(d + "/Rock/"));
  EXPECT_TRUE(fs::IsFolder(d + "/link"));
  EXPECT_FALSE(fs::IsFolder(d + "/notes.txt"));
  EXPECT_FALSE(fs::IsFolder(d + "/dangling"));
  EXPECT_FALSE(fs::IsFolder(d + "/missing"));
  EXPECT_FALSE(fs::IsFolder(""));
}

}  // namespace
