// A helper process for the output tests: chooses and opens the audio output as the player does,
// in whatever surroundings the test gives it (environment, servers), prints what it chose, and
// counts what the audio thread's callbacks do while playbacks are mixed.
//
//   audio_output_probe SOUND.wav           choose, play the sound again and again, count
//   audio_output_probe --choose SOUND.wav  only choose and report, then end at once
//   audio_output_probe --mixer             count around the mixer alone, on this thread
//   audio_output_probe --refuse-thread     choose twice, the first time without the next thread
//   audio_output_probe --once SOUND.wav    choose, then strike once when the test says so
//   audio_output_probe --return SOUND.wav OTHER.wav
//                                          play on while the test kills the server and starts it
//                                          again, and strike once when the test says so
//   audio_output_probe --late SOUND.wav    start without a server, find the one the test starts,
//                                          and strike once when the test says so
//
// Prints "output=NAME", "trail=...", "rate=N", "choose_ms=N", then, once 50 callbacks have mixed
// playbacks, "callbacks=N allocations=N frees=N locks=N stdio=N sleeps=N writes=N waits=N" (or
// "counting=off" in sanitizer builds, whose runtime owns the heap and the locks). For the other
// modes, see their functions below.
//
// With --once, --return and --late the probe runs as the player's loop does: it sleeps until the
// audio facility wakes it through the player's own hook (WatchAudioOutput) or the test gives the
// word (SIGUSR1), and between those calls nothing into the facility, so that a change is taken up
// only when the facility tells of it. With --return and --late it also counts what the telling
// of each change did on the thread that noticed it (see PrintChangeCounts).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "gui/gui.h"
#include "thread_refusal.h"
#include "voices/voices.h"

namespace {

void Begin() { CallbackCheckerBegin(); }
void End() { CallbackCheckerEnd(); }
void ChangeBegin() { CallbackCheckerChangeBegin(); }
void ChangeEnd() { CallbackCheckerChangeEnd(); }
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

// The loop's wake-ups come as the player's do: the audio facility's through the player's own
// hook (WatchAudioOutput), an AudioChange event, and the test's word (SIGUSR1) through a pipe
// the loop watches.
int testWord[2] = {-1, -1};
const int kTestWord = 0;

void WakeFromTest(int) {
  const int saved = errno;
  const char word = 't';
  while (write(testWord[1], &word, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void StartLoop() {
  // No display: the toolkit only carries the loop.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  if (pipe2(testWord, O_NONBLOCK | O_CLOEXEC) != 0) std::exit(1);
  gui::WatchDescriptor(testWord[0], &kTestWord);
  struct sigaction action {};
  action.sa_handler = WakeFromTest;
  sigaction(SIGUSR1, &action, nullptr);
  WatchAudioOutput();
}

// Sleeps until the next wake-up and tells where it came from: 'a' from the audio facility, 't'
// from the test.
char NextWake() {
  for (;;) {
    const gui::Event event = gui::WaitEvent();
    if (event.kind == gui::EventKind::AudioChange) return 'a';
    if (event.kind == gui::EventKind::ControllerInput && event.source == &kTestWord) return 't';
  }
}

// What the change path did (OutputChanged, on the threads that noticed a change):
//   "changes=N change_allocations=N change_frees=N change_locks=N change_stdio=N
//    change_sleeps=N change_writes=N change_waits=N"
void PrintChangeCounts() {
  const CallbackCounts c = CallbackCheckerChangeCounts();
  if (!CallbackCheckerCounting()) {
    Print("changes=" + std::to_string(c.callbacks) + " counting=off");
    return;
  }
  Print("changes=" + std::to_string(c.callbacks) + " change_allocations=" +
        std::to_string(c.allocations) + " change_frees=" + std::to_string(c.frees) +
        " change_locks=" + std::to_string(c.locks) + " change_stdio=" + std::to_string(c.stdio) +
        " change_sleeps=" + std::to_string(c.sleeps) + " change_writes=" +
        std::to_string(c.writes) + " change_waits=" + std::to_string(c.waits));
}

// Takes up the facility's wake-ups, as the loop does, until `done` holds after one.
template <typename F>
void FollowUntil(F done) {
  do {
    NextWake();
    audio::CollectFinished();
  } while (!done());
}

// Waits for the test's word, taking up the facility's wake-ups meanwhile; then strikes once and
// waits until the output has mixed the playback to its end, and a few callbacks more, so that
// all of it has gone on through the sound server.
//   "struck frames_per_callback=N"  the frames the output mixed in each callback meanwhile
void StrikeOnceWhenTold(const audio::SoundHandle& sound) {
  while (NextWake() != 't') audio::CollectFinished();
  const long callbacks = Callbacks();
  const std::uint64_t frames = audio::FramesMixed();
  audio::PlaySound(sound);
  audio::CollectFinished();
  while (audio::PlaybacksInFlight() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    audio::CollectFinished();
  }
  const long made = std::max(1L, Callbacks() - callbacks);
  const std::uint64_t perCallback =
      (audio::FramesMixed() - frames) / static_cast<std::uint64_t>(made);
  for (const long ended = Callbacks(); Callbacks() < ended + 4;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Print("struck frames_per_callback=" + std::to_string(perCallback));
}

// An output back (or found at last) is taken up as the player does: the sound is loaded again
// when it was made for another rate.
//   "back output=NAME rate=N frames=N sound_rate=N"  frames: mixed by the output so far
//   "trail=..."        what the search tried when it found it
//   "reloaded=yes|no"  whether the sound now plays at the output's rate
void TakeUpOutput(const std::string& path, audio::SoundHandle* sound) {
  Print("back output=" + audio::OutputName() + " rate=" + std::to_string(audio::OutputRate()) +
        " frames=" + std::to_string(audio::FramesMixed()) +
        " sound_rate=" + std::to_string(audio::SoundRate(*sound)));
  Print("trail=" + audio::OutputTrail());
  if (audio::SoundRate(*sound) != audio::OutputRate()) *sound = audio::LoadSound(path);
  Print("reloaded=" + Yes(audio::SoundRate(*sound) == audio::OutputRate()));
}

// Chooses, says so, and strikes once when told.
//   "output=NAME rate=N", "ready", then "struck ..." (see StrikeOnceWhenTold)
int Once(const std::string& path) {
  StartLoop();
  const audio::SoundHandle sound = audio::LoadSound(path);
  if (!sound || !audio::OutputOpen()) return 1;
  Print("output=" + audio::OutputName() + " rate=" + std::to_string(audio::OutputRate()));
  Print("ready");
  StrikeOnceWhenTold(sound);
  audio::Shutdown();
  return 0;
}

// Strikes on, every 20 ms, until the output mixes them; then calls into the facility only when
// woken, while the test kills the output's server and starts it again:
//   "playing"                      the output mixes our playbacks: the test may kill the server
//   "dropped in_flight=N live=N frames_before=N"
//                                  the loss woke us and the output is dropped; after half a second
//                                  more of strikes (and of a second sound loaded, struck and let
//                                  go), the playbacks in flight and the sounds alive, and the
//                                  frames the lost output had mixed (a second's at least) when
//                                  we said "playing": the test may start the server again
//   "back ..." and "reloaded=..."  (see TakeUpOutput) the search woke us with the output found
//   "struck ..."                   (see StrikeOnceWhenTold)
// Ends with status 1 when the output does not mix its first strikes within 30 seconds.
int Return(const std::string& path, const std::string& otherPath) {
  StartLoop();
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
  // A second of output at least, so that the count of the next output is seen to start afresh.
  if (!strikeUntil([&] {
        return audio::FramesMixed() >= static_cast<std::uint64_t>(audio::OutputRate()) &&
               audio::PlaybacksInFlight() > 0;
      }))
    return 1;
  Print("playing");
  const std::uint64_t framesBefore = audio::FramesMixed();
  FollowUntil([] { return !audio::OutputOpen(); });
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
        " live=" + std::to_string(audio::LiveSounds()) +
        " frames_before=" + std::to_string(framesBefore));
  FollowUntil([] { return audio::OutputOpen(); });
  TakeUpOutput(path, &sound);
  PrintChangeCounts();
  StrikeOnceWhenTold(sound);
  audio::Shutdown();
  return 0;
}

// Loads the sound while no server answers, then calls into the facility only when woken:
//   "silent trail=..."             nothing opened (the test may start the server), or
//   "opened_at_start output=NAME"  (status 3) this machine plays without a server
//   "back ..." and "reloaded=..."  (see TakeUpOutput) the search woke us with the output found
//   "struck ..."                   (see StrikeOnceWhenTold)
int Late(const std::string& path) {
  StartLoop();
  audio::SoundHandle sound = audio::LoadSound(path);
  if (!sound) return 1;
  if (audio::OutputOpen()) {
    Print("opened_at_start output=" + audio::OutputName());
    return 3;
  }
  Print("silent trail=" + audio::OutputTrail());
  FollowUntil([] { return audio::OutputOpen(); });
  TakeUpOutput(path, &sound);
  PrintChangeCounts();
  StrikeOnceWhenTold(sound);
  audio::Shutdown();
  return 0;
}

// Chooses with the next thread refused (the first output probed on a helper thread finds none),
// closes, and chooses again:
//   "first_trail=..."  what was tried the first time
//   "output=NAME", "trail=..."  what the second choice opened
//   "refusal=off"  (only) where threads cannot be refused (sanitizer builds)
int RefuseThread() {
  if (!ThreadRefusalWorks()) {
    Print("refusal=off");
    return 0;
  }
  audio::Mixer mixer;
  std::atomic<std::uint64_t> frames{0};
  const audio::OutputTarget target{&mixer, &frames};
  int rate = 0;
  std::string trail;
  RefuseNextThreads(1);
  const audio::OutputOps* first = audio::ChooseOutput(target, &rate, &trail);
  RefuseNextThreads(0);
  Print("first_trail=" + trail);
  first->close();
  const audio::OutputOps* second = audio::ChooseOutput(target, &rate, &trail);
  Print("output=" + std::string(second->name));
  Print("trail=" + trail);
  second->close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  audio::SetCallbackWatch({Begin, End, ChangeBegin, ChangeEnd});
  if (argc == 2 && mode == "--mixer") return MixerOnly();
  if (argc == 2 && mode == "--refuse-thread") return RefuseThread();
  if (argc == 3 && mode == "--once") return Once(argv[2]);
  if (argc == 4 && mode == "--return") return Return(argv[2], argv[3]);
  if (argc == 3 && mode == "--late") return Late(argv[2]);
  const bool chooseOnly = argc == 3 && mode == "--choose";
  if (argc != 2 && !chooseOnly) {
    std::fprintf(stderr,
                 "usage: audio_output_probe [--choose|--once|--late] SOUND.wav | --mixer | "
                 "--refuse-thread | --return SOUND.wav OTHER.wav\n");
    return 2;
  }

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
