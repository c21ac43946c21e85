#pragma once
// An output opened on a thread of its own while the program's thread waits for it, for a bounded
// time: an output's library can block in its open beyond our reach. When the waiting thread stops
// waiting, the attempt is abandoned, and the opening thread, which learns so as it finishes, closes
// again whatever it opened.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace audio {

class OpenAttempt {
 public:
  struct Result {
    bool opened = false;
    int rate = 0;
    std::string note;  // why it failed, or a remark on what opened
  };

  // Called once, by the opening thread. True when nobody waits for the result any more.
  bool Finish(Result result) {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    result_ = std::move(result);
    done_.notify_all();
    return abandoned_;
  }

  // The result, or nothing when it has not come within `ms` milliseconds: then the attempt is
  // abandoned.
  std::optional<Result> Wait(int ms) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!done_.wait_until(hold, deadline, [&] { return finished_; })) {
      abandoned_ = true;
      return std::nullopt;
    }
    return result_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  bool abandoned_ = false;
  Result result_;
};

}  // namespace audio
