// A helper process for the output tests: chooses and opens the audio output as the player does,
// in whatever surroundings the test gives it (environment, servers), prints what it chose, and
// counts what the audio thread's callbacks do while playbacks are mixed.
//
//   audio_output_probe SOUND.wav           choose, play the sound again and again, count
//   audio_output_probe --choose SOUND.wav  only choose and report, then end at once
//   audio_output_probe --mixer             count around the mixer alone, on this thread
//   audio_output_probe --return SOUND.wav  play on while the test kills the server and starts it
//                                          again, reporting what the facility does meanwhile
//
// Prints "output=NAME", "trail=...", "rate=N", "choose_ms=N", then, once 50 callbacks have mixed
// playbacks, "callbacks=N allocations=N frees=N locks=N stdio=N sleeps=N writes=N waits=N" (or
// "counting=off" in sanitizer builds, whose runtime owns the heap and the locks). With --return,
// see Return() below.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/output.h"
#include "callback_checker.h"

namespace {

void Begin() { CallbackCheckerBegin(); }
void End() { CallbackCheckerEnd(); }
long Callbacks() { return CallbackCheckerCounts().callbacks; }

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PrintCounts() {
  const CallbackCounts c = CallbackCheckerCounts();
  if (!CallbackCheckerCounting()) {
    Print("callbacks=" + std::to_string(c.callbacks) + " counting=off");
    return;
  }
  Print("callbacks=" + std::to_string(c.callbacks) + " allocations=" +
        std::to_string(c.allocations) + " frees=" + std::to_string(c.frees) +
        " locks=" + std::to_string(c.locks) + " stdio=" + std::to_string(c.stdio) +
        " sleeps=" + std::to_string(c.sleeps) + " writes=" + std::to_string(c.writes) +
        " waits=" + std::to_string(c.waits));
}

// The mixer on its own: starts (with a growth of its capacity) and mixes, every mix watched.
int MixerOnly() {
  std::vector<float> sound(2 * 4096, 0.25f);
  std::vector<float> out(2 * 256);
  audio::Mixer mixer(2);
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 3; ++i) mixer.Start(sound.data(), 4096, static_cast<std::uint32_t>(i));
    Begin();
    mixer.Mix(out.data(), 256);
    End();
    std::uint32_t id;
    while (mixer.NextFinished(&id)) {
    }
  }
  Print("output=mixer");
  PrintCounts();
  return 0;
}

using Clock = std::chrono::steady_clock;

std::string Yes(bool yes) { return yes ? "yes" : "no"; }

// Strikes on, every 20 ms, while the test kills the output's server and starts it again:
//   "playing"                       the output mixes our playbacks: the test may kill the server
//   "dropped in_flight=N live=N"    the facility no longer takes the output for open; after
//                                   half a second more of strikes (and of a second sound loaded,
//                                   struck and let go), the playbacks in flight and the sounds
//                                   alive: the test may start the server again
//   "back output=NAME rate=N sound_rate=N trail=..."  an output was found again
//   "reloaded=yes|no mixed=yes|no"  the sound loaded again at the new rate, and its playbacks
//                                   mixed by the new output
// Ends with status 1 when a step does not come within 30 seconds.
int Return(const std::string& path, const std::string& otherPath) {
  audio::SoundHandle sound = audio::LoadSound(path);
  if (!sound || !audio::OutputOpen()) return 1;
  Print("output=" + audio::OutputName());
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const auto strikeUntil = [&](auto done) {
    while (!done()) {
      if (Clock::now() > deadline) return false;
      audio::PlaySound(sound);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  const std::uint64_t before = audio::FramesMixed();
  if (!strikeUntil([&] { return audio::FramesMixed() > before && audio::PlaybacksInFlight() > 0; }))
    return 1;
  Print("playing");
  if (!strikeUntil([] { return !audio::OutputOpen(); })) return 1;
  {
    audio::SoundHandle other = audio::LoadSound(otherPath);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    strikeUntil([&] {
      audio::PlaySound(other);
      return Clock::now() > until;
    });
  }
  audio::CollectFinished();
  Print("dropped in_flight=" + std::to_string(audio::PlaybacksInFlight()) +
        " live=" + std::to_string(audio::LiveSounds()));
  if (!strikeUntil([] { return audio::OutputOpen(); })) return 1;
  Print("back output=" + audio::OutputName() + " rate=" + std::to_string(audio::OutputRate()) +
        " sound_rate=" + std::to_string(audio::SoundRate(sound)) + " trail=" + audio::OutputTrail());
  if (audio::SoundRate(sound) != audio::OutputRate()) sound = audio::LoadSound(path);
  const bool reloaded = audio::SoundRate(sound) == audio::OutputRate();
  const std::uint64_t back = audio::FramesMixed();
  const bool mixed =
      strikeUntil([&] { return audio::FramesMixed() > back && audio::PlaybacksInFlight() > 0; });
  Print("reloaded=" + Yes(reloaded) + " mixed=" + Yes(mixed));
  audio::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool chooseOnly = argc == 3 && std::strcmp(argv[1], "--choose") == 0;
  const bool serverReturns = argc == 4 && std::strcmp(argv[1], "--return") == 0;
  if (argc != 2 && !chooseOnly && !serverReturns) {
    std::fprintf(stderr,
                 "usage: audio_output_probe [--choose] SOUND.wav | --mixer | "
                 "--return SOUND.wav OTHER.wav\n");
    return 2;
  }
  audio::SetCallbackWatch({Begin, End});
  if (std::strcmp(argv[1], "--mixer") == 0) return MixerOnly();
  if (serverReturns) return Return(argv[2], argv[3]);

  audio::Init();
  const auto start = std::chrono::steady_clock::now();
  const audio::SoundHandle sound = audio::LoadSound(argv[argc - 1]);
  const auto chosen = std::chrono::steady_clock::now();
  if (!sound) {
    std::fprintf(stderr, "cannot load %s\n", argv[argc - 1]);
    return 1;
  }
  Print("output=" + audio::OutputName());
  Print("trail=" + audio::OutputTrail());
  Print("rate=" + std::to_string(audio::OutputRate()));
  Print("choose_ms=" + std::to_string(
                           std::chrono::duration<double, std::milli>(chosen - start).count()));
  // A server that does not answer may hold up closing its output too: the choice is all.
  if (chooseOnly) std::_Exit(0);
  if (!audio::OutputOpen()) return 0;

  // Playbacks keep coming until 50 callbacks have mixed at least one of them.
  const long first = Callbacks();
  while (Callbacks() - first < 50) {
    audio::PlaySound(sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!audio::OutputOpen()) {
      Print("lost");
      return 1;
    }
  }
  audio::SetCallbackWatch({});
  const bool mixed = audio::FramesMixed() > 0 && audio::PlaybacksInFlight() > 0;
  PrintCounts();
  Print(mixed ? "mixed=yes" : "mixed=no");
  audio::Shutdown();
  return 0;
}
