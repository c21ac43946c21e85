// The audio outputs in real surroundings: a private headless PipeWire (with a null sink, without
// any sink, stopped dead), PipeWire's JACK library through pw-jack, SDL's own drivers, or no
// server at all. A helper process (audio_output_probe) opens the output as the player does and
// reports what it chose and what the audio thread's callbacks did.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "headless_pipewire.h"
#include "sink_recorder.h"
#include "sound_writer.h"

namespace {

enum class Server { None, NullSink, NoSink, Stuck };

struct Probe {
  std::map<std::string, std::string> values;
  std::string output;
  std::string errors;
  std::optional<int> status;
};

std::string ProbePath() { return BTRX_OUTPUT_PROBE; }

// A second of a tone at 48 kHz, so that playbacks overlap while the callbacks are counted.
std::string WriteTone(const std::string& folder, const std::string& name) {
  std::vector<float> tone(2 * 48000);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = float(0.2 * std::sin(0.05 * double(i / 2)));
  }
  const std::string wav = folder + "/" + name;
  soundwriter::WriteFile(wav, soundwriter::WavBytes(16, 2, 48000, tone));
  return wav;
}

// The "key=value" words of the probe's standard output (a later one wins), and its standard
// error.
void ReadValues(const desktop::Child& child, Probe* probe) {
  probe->output = child.Stdout();
  probe->errors = child.Stderr();
  std::istringstream lines(probe->output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      if (eq != std::string::npos) probe->values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    // A trail holds spaces: it is the rest of its line, without what each step cost.
    for (const std::string key : {"trail", "first_trail"}) {
      if (line.rfind(key + "=", 0) != 0) continue;
      std::string trail = line.substr(key.size() + 1);
      for (auto open = trail.find(" ["); open != std::string::npos; open = trail.find(" [")) {
        trail.erase(open, trail.find(']', open) + 1 - open);
      }
      probe->values[key] = trail;
    }
  }
}

// The probe started on its own (through pw-jack when asked, with pw-jack's arguments before it).
desktop::Child StartProbe(const std::vector<std::string>& args, const std::string& folder,
                          const std::map<std::string, std::string>& env, bool underPwJack,
                          const std::vector<std::string>& pwJackArgs = {}) {
  std::vector<std::string> all = args;
  std::string exe = ProbePath();
  if (underPwJack) {
    all.insert(all.begin(), exe);
    all.insert(all.begin(), pwJackArgs.begin(), pwJackArgs.end());
    exe = BTRX_PW_JACK;
  }
  return desktop::Start(exe, all, folder, folder, env);
}

// Runs the probe in the given surroundings, through pw-jack when asked; without `args` it plays a
// tone (after `chooseOnly`: it only chooses).
Probe RunProbe(Server server, bool underPwJack, const std::map<std::string, std::string>& env,
               const std::vector<std::string>& args = {}, bool chooseOnly = false) {
  desktop::TempDir dir, empty;
  std::optional<desktop::HeadlessPipeWire> pipewire;
  std::map<std::string, std::string> childEnv = desktop::NoServerEnv(empty.path());
  if (server != Server::None) {
    pipewire.emplace(server == Server::NoSink ? desktop::HeadlessPipeWire::Sink::None
                                              : desktop::HeadlessPipeWire::Sink::Null);
    if (!pipewire->Up()) {
      ADD_FAILURE() << "headless PipeWire: " << pipewire->Problem();
      return {};
    }
    childEnv = pipewire->ClientEnv();
    if (server == Server::Stuck) {
      // The daemon stops answering; the PulseAudio server it carries is gone, so that SDL's
      // fallback fails at once instead of waiting on it.
      kill(pipewire->PulsePid(), SIGKILL);
      kill(pipewire->DaemonPid(), SIGSTOP);
    }
  }
  for (const auto& [key, value] : env) childEnv[key] = value;

  std::vector<std::string> probeArgs = args;
  if (probeArgs.empty()) {
    probeArgs = {WriteTone(dir.path(), "tone.wav")};
    if (chooseOnly) probeArgs.insert(probeArgs.begin(), "--choose");
  }
  desktop::Child child = StartProbe(probeArgs, dir.path(), childEnv, underPwJack);
  Probe probe;
  probe.status = desktop::WaitExit(child, 30000);
  if (!probe.status) desktop::Kill(child);
  ReadValues(child, &probe);
  return probe;
}

std::string Describe(const Probe& p) { return "output:\n" + p.output + "errors:\n" + p.errors; }

struct CallbackCase {
  const char* name;
  Server server;
  bool underPwJack;
  std::map<std::string, std::string> env;
  std::vector<std::string> args;  // empty: play a sound through the chosen output
  const char* output;
};

void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class OutputCallbacks : public testing::TestWithParam<CallbackCase> {};

// While playbacks are mixed, no callback of any output (nor the mixer alone) allocates, frees,
// takes a lock, writes (through stdio or not), sleeps or waits.
TEST_P(OutputCallbacks, NeverAllocateFreeLockWriteSleepOrWait) {
  const CallbackCase& c = GetParam();
  std::map<std::string, std::string> env = c.env;
  desktop::TempDir disk;
  if (env.count("SDL_DISKAUDIOFILE")) env["SDL_DISKAUDIOFILE"] = disk.path() + "/out.raw";
  const Probe p = RunProbe(c.server, c.underPwJack, env, c.args);
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  ASSERT_EQ(*p.status, 0) << Describe(p);
  ASSERT_EQ(p.values.count("output") ? p.values.at("output") : "", c.output) << Describe(p);
  if (p.values.count("counting")) GTEST_SKIP() << "no counting in sanitizer builds";
  EXPECT_GE(std::stol(p.values.at("callbacks")), 40) << Describe(p);
  if (c.args.empty()) {
    EXPECT_EQ(p.values.at("mixed"), "yes") << Describe(p);
  }
  for (const char* count :
       {"allocations", "frees", "locks", "stdio", "sleeps", "writes", "waits"}) {
    EXPECT_EQ(p.values.count(count) ? p.values.at(count) : "?", "0") << count << "; " << Describe(p);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Audio, OutputCallbacks,
    testing::Values(
        CallbackCase{"MixerAlone", Server::None, false, {}, {"--mixer"}, "mixer"},
        CallbackCase{"SdlDisk",
                     Server::None,
                     false,
                     {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "set per test"}},
                     {},
                     "sdl"},
        CallbackCase{"PipeWire", Server::NullSink, false, {}, {}, "pipewire"},
        CallbackCase{"JackThroughPipeWire", Server::NullSink, true, {}, {}, "jack"}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return info.param.name; });

struct ChoiceCase {
  const char* name;
  Server server;
  bool underPwJack;
  std::map<std::string, std::string> env;
  const char* trailStart;  // what was tried, in order, up to the output chosen
  const char* output;      // "*": whatever SDL can open here, or none
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class OutputChoice : public testing::TestWithParam<ChoiceCase> {};

// JACK first, then PipeWire with a sink, then SDL; a server that is missing, has no sink or does
// not answer costs its probe only, and the user's SDL driver is followed.
TEST_P(OutputChoice, TriesInOrderAndNeverHangs) {
  const ChoiceCase& c = GetParam();
  const Probe p = RunProbe(c.server, c.underPwJack, c.env, {}, true);
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  const std::string trail = p.values.count("trail") ? p.values.at("trail") : "";
  EXPECT_EQ(trail.substr(0, std::string(c.trailStart).size()), c.trailStart) << Describe(p);
  if (std::string(c.output) != "*") {
    EXPECT_EQ(p.values.count("output") ? p.values.at("output") : "?", c.output) << Describe(p);
    EXPECT_EQ(*p.status, 0) << Describe(p);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Audio, OutputChoice,
    testing::Values(
        ChoiceCase{"NoServerAtAll", Server::None, false, {},
                   "jack: no server; pipewire: no daemon; sdl: ", "*"},
        ChoiceCase{"PipeWireWithASink", Server::NullSink, false, {},
                   "jack: no server; pipewire: open", "pipewire"},
        ChoiceCase{"PipeWireWithoutASinkFallsBackToSdl", Server::NoSink, false, {},
                   "jack: no server; pipewire: no sink; sdl: open pulseaudio", "sdl"},
        ChoiceCase{"JackServerComesFirst", Server::NullSink, true, {}, "jack: open", "jack"},
        ChoiceCase{"UserChosenSdlDriver", Server::NullSink, true, {{"SDL_AUDIODRIVER", "dummy"}},
                   "sdl: open dummy", "sdl"},
        // The client libraries are loaded while the program runs: where they cannot be, the
        // program plays through SDL, even with a JACK server and a sink at hand.
        ChoiceCase{"WithoutTheClientLibraries", Server::NullSink, true,
                   {{"BTRX_JACK_LIBRARY", "libjack-missing.so.0"},
                    {"BTRX_PIPEWIRE_LIBRARY", "libpipewire-missing.so.0"}},
                   "jack: no library; pipewire: no library; sdl: open pulseaudio", "sdl"},
        ChoiceCase{"StuckDaemon", Server::Stuck, false, {},
                   "jack: no server; pipewire: no answer; sdl: ", "*"},
        ChoiceCase{"StuckDaemonUnderJack", Server::Stuck, true, {},
                   "jack: no answer; pipewire: no answer; sdl: ", "*"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// Whether the child has said `what` on a line of its own, within 20 seconds.
bool Says(const desktop::Child& child, const char* what) {
  return desktop::WaitFor([&] { return child.Stdout().find(what) != std::string::npos; }, 20000);
}

// Ends the probe's run: when it is `ready`, gives it the word to strike once and waits until it
// has mixed the strike to its end; then waits for its end, and reads what it said.
Probe StrikeAndEnd(desktop::Child& child, bool ready) {
  const bool struck = ready && kill(child.pid, SIGUSR1) == 0 && Says(child, "struck");
  Probe p;
  p.status = desktop::WaitExit(child, struck ? 20000 : 0);
  if (!p.status) desktop::Kill(child);
  ReadValues(child, &p);
  return p;
}

// Whether a recording holds the probe's tone (0.2 at its loudest) rather than silence.
bool Loud(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.1f; });
}

// The helper thread JACK's output is probed on cannot be made (the system is out of threads): the
// choice goes on to the next output, and JACK is tried again at the next choice.
TEST(OutputChoiceWithoutAThread, GoesOnAndTriesTheOutputAgainNextTime) {
  desktop::HeadlessPipeWire pipewire;
  ASSERT_TRUE(pipewire.Up()) << pipewire.Problem();
  desktop::TempDir dir;
  desktop::Child child = StartProbe({"--refuse-thread"}, dir.path(), pipewire.ClientEnv(), true);
  Probe p;
  p.status = desktop::WaitExit(child, 30000);
  if (!p.status) desktop::Kill(child);
  ReadValues(child, &p);
  if (p.values.count("refusal")) GTEST_SKIP() << "threads are not refused in sanitizer builds";
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  ASSERT_EQ(*p.status, 0) << Describe(p);
  EXPECT_EQ(p.values["first_trail"], "jack: no thread; pipewire: open") << Describe(p);
  EXPECT_EQ(p.values["trail"], "jack: open") << Describe(p);
  EXPECT_EQ(p.values["output"], "jack") << Describe(p);
}

// The telling of each change of output (OutputChanged, with the player's own hook) on the thread
// that noticed it: the output's own (JACK's, PipeWire's) as its server went away, the search's
// as it found one. At least `changes` of them, and none allocated, freed, locked, wrote through
// stdio, slept or waited; each wrote once at most (its wake-up).
void ExpectQuietChanges(const Probe& p, long changes) {
  const auto value = [&](const char* key) {
    return p.values.count(key) ? p.values.at(key) : std::string("?");
  };
  ASSERT_NE(value("changes"), "?") << Describe(p);
  EXPECT_GE(std::stol(value("changes")), changes) << Describe(p);
  if (p.values.count("counting")) return;  // sanitizer builds count the calls only
  for (const char* count : {"change_allocations", "change_frees", "change_locks", "change_stdio",
                            "change_sleeps", "change_waits"}) {
    EXPECT_EQ(value(count), "0") << count << "; " << Describe(p);
  }
  EXPECT_LE(std::stol("0" + value("change_writes")), std::stol(value("changes"))) << Describe(p);
}

struct ReturnCase {
  const char* name;
  bool underPwJack;
  int rateAfter;  // the rate the server comes back with
  const char* output;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class OutputReturn : public testing::TestWithParam<ReturnCase> {};

// When the server dies under the output, the program is woken at once (through a path that neither
// allocates, locks nor waits on the thread that noticed it) and the output dropped with
// its playbacks (nothing piles up in a mixer that no one drains, no sound is held by one); once the
// server is back, the program is woken again with an output found, at the rate the server now
// runs at, and loads its sound again for it. Nothing calls into the facility but those wake-ups:
// the one strike after the return is the first, and it is heard.
TEST_P(OutputReturn, DroppedWhenItsServerDiesAndFoundAgainWhenItReturns) {
  const ReturnCase& c = GetParam();
  desktop::HeadlessPipeWire pipewire;
  ASSERT_TRUE(pipewire.Up()) << pipewire.Problem();
  desktop::TempDir dir;
  desktop::Child child = StartProbe({"--return", WriteTone(dir.path(), "tone.wav"),
                                     WriteTone(dir.path(), "other.wav")},
                                    dir.path(), pipewire.ClientEnv(), c.underPwJack);
  const bool playing = Says(child, "playing\n");
  if (playing) pipewire.Stop();
  const bool dropped = playing && Says(child, "dropped");
  const bool restarted = dropped && pipewire.Restart(c.rateAfter);
  std::optional<desktop::SinkRecorder> recorder;
  if (restarted) recorder.emplace(pipewire, dir.path());
  const bool back = restarted && Says(child, "reloaded=");
  Probe p = StrikeAndEnd(child, back);
  if (back) recorder->WaitUntilHeard(Loud, 5000);
  const std::vector<float> heard = recorder ? recorder->Stop() : std::vector<float>();
  ASSERT_TRUE(playing) << Describe(p);
  ASSERT_TRUE(dropped) << "the loss never woke the program; " << Describe(p);
  ASSERT_TRUE(restarted) << pipewire.Problem();
  ASSERT_TRUE(recorder->Joined()) << recorder->Problem();
  ASSERT_TRUE(back) << "finding the server never woke the program; " << Describe(p);
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  ASSERT_EQ(*p.status, 0) << Describe(p);
  EXPECT_EQ(p.values["in_flight"], "0") << "playbacks piled up; " << Describe(p);
  EXPECT_EQ(p.values["live"], "1") << "a sound was held; " << Describe(p);
  // PipeWire's JACK shows its ports a moment after its daemon answers: a search that comes in that
  // moment finds PipeWire's own output instead, after JACK, as the table orders them.
  if (c.underPwJack && p.values["output"] == "pipewire") {
    EXPECT_EQ(p.values["trail"], "jack: no playback; pipewire: open") << Describe(p);
  } else {
    EXPECT_EQ(p.values["output"], c.output) << Describe(p);
  }
  EXPECT_EQ(p.values["rate"], std::to_string(c.rateAfter)) << Describe(p);
  EXPECT_EQ(p.values["sound_rate"], "48000") << Describe(p);
  EXPECT_EQ(p.values["reloaded"], "yes") << Describe(p);
  // The lost output had mixed a second at least; the count starts afresh with the one found.
  EXPECT_LT(std::stoull("0" + p.values["frames"]), std::stoull("0" + p.values["frames_before"]))
      << Describe(p);
  EXPECT_TRUE(Loud(heard)) << "the strike after the return was not heard; "
                           << recorder->Problem() << Describe(p);
  ExpectQuietChanges(p, 2);  // the loss and the find
}

INSTANTIATE_TEST_SUITE_P(
    Audio, OutputReturn,
    testing::Values(ReturnCase{"PipeWireBackAtAnotherRate", false, 44100, "pipewire"},
                    ReturnCase{"JackServerBack", true, 48000, "jack"}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return info.param.name; });

// No output opens at the start (no server runs yet, and none of SDL's drivers plays here); the
// sound server started afterwards wakes the program with its output, and the first strike is
// heard.
TEST(OutputLate, FoundWhenTheServerStartsAfterTheProgram) {
  desktop::HeadlessPipeWire pipewire;
  ASSERT_TRUE(pipewire.Up()) << pipewire.Problem();
  pipewire.Stop();
  desktop::TempDir dir;
  desktop::Child child = StartProbe({"--late", WriteTone(dir.path(), "tone.wav")}, dir.path(),
                                    pipewire.ClientEnv(), false);
  const bool silent = desktop::WaitFor(
      [&] {
        const std::string said = child.Stdout();
        return said.find("silent") != std::string::npos ||
               said.find("opened_at_start") != std::string::npos;
      },
      20000);
  if (child.Stdout().find("opened_at_start") != std::string::npos) {
    desktop::WaitExit(child, 20000);
    GTEST_SKIP() << "an output plays here without a server: " << child.Stdout();
  }
  const bool started = silent && pipewire.Restart(48000);
  std::optional<desktop::SinkRecorder> recorder;
  if (started) recorder.emplace(pipewire, dir.path());
  const bool back = started && Says(child, "reloaded=");
  Probe p = StrikeAndEnd(child, back);
  if (back) recorder->WaitUntilHeard(Loud, 5000);
  const std::vector<float> heard = recorder ? recorder->Stop() : std::vector<float>();
  ASSERT_TRUE(silent) << Describe(p);
  ASSERT_TRUE(started) << pipewire.Problem();
  ASSERT_TRUE(recorder->Joined()) << recorder->Problem();
  ASSERT_TRUE(back) << "the server started later was never found; " << Describe(p);
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  ASSERT_EQ(*p.status, 0) << Describe(p);
  EXPECT_EQ(p.values["output"], "pipewire") << Describe(p);
  EXPECT_EQ(p.values["reloaded"], "yes") << Describe(p);
  EXPECT_TRUE(Loud(heard)) << "the first strike was not heard; " << recorder->Problem()
                           << Describe(p);
  ExpectQuietChanges(p, 1);  // the find
}

// A stereo sound whose every frame is its own (a slow sine above zero): where it lies in a
// recording, and whether each frame came in its place, can be told.
std::vector<float> Signature(std::size_t frames) {
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i);
    s[2 * i] = float(0.25 + 0.2 * std::sin(0.003 * t + 0.000002 * t * t));
    s[2 * i + 1] = -s[2 * i];
  }
  return s;
}

// The output mixes this many frames at a time (output_jack.cpp); a longer period is mixed in
// several parts.
constexpr std::size_t kPartFrames = 1024;

// Whether the frames of `sound` from `from` on, `frames` of them, lie in `recorded` at `at`.
bool LiesAt(const std::vector<float>& recorded, std::size_t at, const std::vector<float>& sound,
            std::size_t from, std::size_t frames) {
  if (2 * (at + frames) > recorded.size()) return false;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    if (std::abs(recorded[2 * at + i] - sound[2 * from + i]) > 1e-3f) return false;
  }
  return true;
}

// The first frame of the first part of `sound` (as the output mixes it) that `recorded` does not
// hold whole, after the part before it; npos when every part came through whole and in order (as
// its 16-bit file holds it). A period the server let pass while the machine was busy leaves a gap
// between two parts, which is no fault of the output.
std::size_t FirstPartOutOfPlace(const std::vector<float>& recorded,
                                const std::vector<float>& sound) {
  const std::size_t frames = sound.size() / 2;
  std::size_t at = 0;
  for (std::size_t from = 0; from < frames; from += kPartFrames) {
    const std::size_t length = std::min(kPartFrames, frames - from);
    while (2 * at < recorded.size() && !LiesAt(recorded, at, sound, from, length)) ++at;
    if (2 * at >= recorded.size()) return from;
    at += length;
  }
  return std::string::npos;
}

// JACK servers often run periods of 2,048 or 4,096 frames, longer than the part the output mixes
// at a time: every part of such a period comes through whole and in order, none over another.
TEST(JackAtALongPeriod, PlaysEveryPartOfThePeriodInItsPlace) {
  desktop::HeadlessPipeWire pipewire;
  ASSERT_TRUE(pipewire.Up()) << pipewire.Problem();
  desktop::TempDir dir;
  const std::vector<float> sound = Signature(48000);
  soundwriter::WriteFile(dir.path() + "/signature.wav",
                         soundwriter::WavBytes(16, 2, 48000, sound));
  desktop::SinkRecorder recorder(pipewire, dir.path());
  ASSERT_TRUE(recorder.Joined()) << recorder.Problem();
  desktop::Child child = StartProbe({"--once", dir.path() + "/signature.wav"}, dir.path(),
                                    pipewire.ClientEnv(), true, {"-p", "2048"});
  const bool ready = Says(child, "ready");
  Probe p = StrikeAndEnd(child, ready);
  // The recording comes a little after the output: it is waited for.
  const auto whole = [&](const std::vector<float>& r) {
    return FirstPartOutOfPlace(r, sound) == std::string::npos;
  };
  recorder.WaitUntilHeard(whole, 5000);
  const std::vector<float> heard = recorder.Stop();
  ASSERT_TRUE(ready) << Describe(p);
  ASSERT_TRUE(p.status) << "the probe hung; " << Describe(p);
  ASSERT_EQ(*p.status, 0) << Describe(p);
  ASSERT_EQ(p.values["output"], "jack") << Describe(p);
  ASSERT_EQ(p.values["frames_per_callback"], "2048") << "the period was not forced; "
                                                    << Describe(p);
  EXPECT_EQ(FirstPartOutOfPlace(heard, sound), std::string::npos)
      << recorder.Problem() << Describe(p);
}

}  // namespace
