// The process facility on Windows: the exit-hook table filled from many threads at once (first:
// the line writer takes a slot once it starts), and the line writer with a pipe nobody reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"

namespace {

// Every slot of the table goes to exactly one registration, however many threads register.
TEST(AtQuickExit, ThreadsRacingForSlotsEachGetTheirOwn) {
  constexpr int kThreads = 8, kEach = 16;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (process::AtQuickExit([] {}) == 0) ++accepted;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 32) << "the table holds 32 hooks; nothing else took one yet";
}

// A line of exactly 100 bytes, numbered.
std::string Numbered(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", i);
  return "/sets/" + std::string(86, 'x') + number;  // + CR LF = 100
}

// Standard output turned into a pipe of one page that nobody reads until the test does.
class OutputPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(CreatePipe(&read_, &write_, nullptr, 4096));
    ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, write_));
  }
  void TearDown() override {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (read_) CloseHandle(read_);
    // The write end stays open: the writer thread may still be writing into it.
  }
  // Reads until the pipe is empty and no line waits to be written.
  std::string ReadAll() {
    std::string all;
    char buffer[512];
    for (;;) {
      DWORD ready = 0;
      EXPECT_TRUE(PeekNamedPipe(read_, nullptr, 0, nullptr, &ready, nullptr));
      if (ready > 0) {
        DWORD n = 0;
        if (ReadFile(read_, buffer, sizeof buffer, &n, nullptr)) all.append(buffer, n);
      } else if (process::LineBytesWaiting() == 0) {
        PeekNamedPipe(read_, nullptr, 0, nullptr, &ready, nullptr);
        if (ready == 0) return all;
      } else {
        Sleep(1);
      }
    }
  }
  HANDLE saved_ = nullptr, read_ = nullptr, write_ = nullptr;
};

// Far more than the pipe and the buffer hold, while nobody reads: every call returns (a call
// that waited would hang the test), the lines past the buffer are dropped whole, and the reader
// gets the first ones in order; after it has caught up, the next line comes through again. Once
// the reader has gone, lines are dropped and the calls still return.
TEST_F(OutputPipe, NobodyReadingNeverHoldsTheCaller) {
  const int written = static_cast<int>((process::kLineBufferBytes + 4096) / 100) + 500;
  for (int i = 0; i < written; ++i) process::WriteLine(Numbered(i));
  EXPECT_GT(process::LineBytesWaiting(), process::kLineBufferBytes - 100);

  std::string got = ReadAll();
  process::WriteLine("after");
  got += ReadAll();
  ASSERT_EQ(got.size() % 100, 7u) << "not whole lines";
  const int kept = static_cast<int>(got.size() / 100);
  // At least a full buffer of whole lines (the pipe's own room may hold the piece being written).
  EXPECT_GT((kept + 1) * 100, static_cast<int>(process::kLineBufferBytes))
      << "the buffer was not used";
  EXPECT_LT(kept, written) << "nothing was dropped";
  for (int i = 0; i < kept; ++i) {
    ASSERT_EQ(got.substr(static_cast<std::size_t>(i) * 100, 100), Numbered(i) + "\r\n") << i;
  }
  EXPECT_EQ(got.substr(static_cast<std::size_t>(kept) * 100), "after\r\n");

  CloseHandle(read_);
  read_ = nullptr;
  for (int i = 0; i < written; ++i) process::WriteLine(Numbered(i));
  while (process::LineBytesWaiting() > 0) Sleep(1);  // the writer finds the pipe broken
  process::WriteLine("dropped");
  EXPECT_EQ(process::LineBytesWaiting(), 0u);
}

}  // namespace
