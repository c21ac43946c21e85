// The chosen output's callback rate: opens the output as the player does, plays the sound in
// FILE, and counts the output's callbacks over a stretch of the clock (one second, or the
// seconds given). Prints the output's name, what was tried, the callbacks and their rate. Runs
// on Linux and, as btrx-output-rate.exe, under wine (where WASAPI's period is 10 ms: 100 a
// second).
//   audio_output_rate FILE [SECONDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/audio.h"
#include "audio/output.h"

namespace {

std::atomic<int> callbacks{0};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: audio_output_rate FILE [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  audio::SetCallbackWatch({[] { callbacks.fetch_add(1); }, nullptr});
  audio::Init();
  const audio::SoundHandle sound = audio::LoadSound(argv[1]);
  std::printf("%s\n%s\n", audio::OutputName().c_str(), audio::OutputTrail().c_str());
  using Clock = std::chrono::steady_clock;
  const int before = callbacks.load();
  const auto start = Clock::now();
  audio::PlaySound(sound);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const int counted = callbacks.load() - before;
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("callbacks=%d in %.3f s: %.1f a second\n", counted, took, counted / took);
  std::fflush(stdout);
  return sound ? 0 : 1;
}
