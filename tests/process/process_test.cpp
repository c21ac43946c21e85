#include "process/process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "in_folder.h"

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
  for (const auto& c : cases) EXPECT_EQ(process::FolderOf(c.path), c.folder) << c.path;
}

TEST_F(InFolder, EnterExecutableFolderLeavesTheLaunchFolder) {
  std::filesystem::current_path(dir_.path());
  ASSERT_TRUE(process::EnterExecutableFolder());
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::filesystem::current_path(), exe.parent_path());
  EXPECT_EQ(process::ExecutableFolder(), exe.parent_path().string());
}

TEST(WriteLine, EndsWithCrLfAndIsFlushed) {
  desktop::TempDir dir;
  const std::string file = dir.path() + "/out";
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_TRUE(freopen(file.c_str(), "w", stdout));
  process::WriteLine("/x/sets/Rock/red.wav");
  // Read while stdout is still open: the line must already be on disk.
  const std::string bytes = desktop::ReadFile(file);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(bytes, "/x/sets/Rock/red.wav\r\n");
}

// Standard output turned into a pipe with one page of room for the length of a test; nothing
// reads it until the test does.
class OutputPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    process::PrepareStandardStreams();
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
    ASSERT_GE(fcntl(read_, F_SETPIPE_SZ, 4096), 4096);
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(write_, 1);
  }
  void TearDown() override {
    Restore();
    close(read_);
    close(write_);
  }
  // Standard output as it was (so that the test's own messages are seen).
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  // Reads, a little at a time, until the pipe is empty and no line waits to be written.
  std::string ReadAll() {
    std::string all;
    char buffer[512];
    for (;;) {
      int ready = 0;
      ioctl(read_, FIONREAD, &ready);
      if (ready > 0) {
        const ssize_t n = read(read_, buffer, sizeof buffer);
        if (n > 0) all.append(buffer, static_cast<std::size_t>(n));
      } else if (process::LineBytesWaiting() == 0) {
        ioctl(read_, FIONREAD, &ready);  // the last piece may have landed just now
        if (ready == 0) return all;
      } else {
        std::this_thread::yield();
      }
    }
  }

  int read_ = -1, write_ = -1, saved_ = -1;
};

// A line of exactly 100 bytes, numbered.
std::string Numbered(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", i);
  return "/sets/" + std::string(86, 'x') + number;  // + CR LF = 100
}

// Many more lines than the pipe holds, written while nobody reads: each call returns, and the
// reader, slow as it may be, gets them all, in order, byte for byte.
TEST_F(OutputPipe, ASlowReaderGetsEveryLineInOrder) {
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    process::WriteLine(Numbered(i));
    expected += Numbered(i) + "\r\n";
  }
  const std::string got = ReadAll();
  Restore();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the lines differ from what was written";
}

// Past the buffer, lines are dropped whole: what arrives is the first lines, each whole and in
// order, and once the reader has caught up the next line comes through again.
TEST_F(OutputPipe, LinesPastTheBufferAreDroppedWhole) {
  const int written = static_cast<int>((process::kLineBufferBytes + 4096) / 100) + 500;
  for (int i = 0; i < written; ++i) process::WriteLine(Numbered(i));
  std::string got = ReadAll();
  process::WriteLine("after");
  got += ReadAll();
  Restore();
  ASSERT_EQ(got.size() % 100, 7u) << "not whole lines";
  const int kept = static_cast<int>(got.size() / 100);
  EXPECT_GT(kept * 100, static_cast<int>(process::kLineBufferBytes)) << "the buffer was not used";
  EXPECT_LT(kept, written) << "nothing was dropped";
  for (int i = 0; i < kept; ++i) {
    ASSERT_EQ(got.substr(static_cast<std::size_t>(i) * 100, 100), Numbered(i) + "\r\n") << i;
  }
  EXPECT_EQ(got.substr(static_cast<std::size_t>(kept) * 100), "after\r\n");
}

}  // namespace
