// Strikes on the virtual kit heard in the audio output: every voice of the test set is a tone of its
// own frequency, in a file format of its own (8 and 16 bit, mono and stereo, several rates, Ogg
// Vorbis), so a tone filter on SDL's disk output tells which voices sounded, and when, after the
// program has converted and mixed them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "tone.h"
#include "headless_pipewire.h"
#include "script_run.h"
#include "step_kit.h"
#include "sound_writer.h"
#include "voices/voice_files.h"

namespace {

constexpr int kOutputRate = 48000;  // the disk driver's rate: float32 stereo frames
constexpr int kWindow = 480;        // 10 ms; the tones below sit on whole multiples of 100 Hz
constexpr double kAmplitude = 0.3;
constexpr double kPresent = 0.1;  // a tone counts as sounding above a third of its amplitude

struct Voice {
  const char* name;  // as the results name it
  const char* file;
  double hz;
};
// In the order of the controller's buttons 0 to 5.
constexpr Voice kByButton[] = {{"Blue", VoiceFileName(VoiceId::Blue), 700},
                               {"Green", VoiceFileName(VoiceId::Green), 900},
                               {"Red", VoiceFileName(VoiceId::Red), 500},
                               {"Yellow", VoiceFileName(VoiceId::Yellow), 1100},
                               {"Bass", VoiceFileName(VoiceId::Bass), 1700},
                               {"Orange", VoiceFileName(VoiceId::Orange), 1300}};

// A tone of `ms` milliseconds with 5 ms fades, as interleaved frames; `gapMs` > 0 adds silence
// and a second tone of the same length after it.
std::vector<float> Tone(double hz, int rate, int channels, int ms, int gapMs = 0) {
  std::vector<float> frames;
  const auto burst = [&](int start) {
    const int n = rate * ms / 1000, fade = rate / 200;
    for (int i = 0; i < n; ++i) {
      const double env = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
      const double t = double(start + i) / rate;
      const float v = float(kAmplitude * env * std::sin(2 * std::numbers::pi * hz * t));
      for (int c = 0; c < channels; ++c) frames.push_back(v);
    }
  };
  burst(0);
  if (gapMs > 0) {
    frames.resize(frames.size() + std::size_t(rate) * gapMs / 1000 * channels, 0.0f);
    burst(int(frames.size() / channels));
  }
  return frames;
}

// Writes the six voices into `folder`, each in its own format; `skip` names a file left out,
// `doubleRed` makes red two tones two seconds apart, so that overlapping playbacks can be told
// apart.
void WriteVoices(const std::string& folder, const std::string& skip = "", bool doubleRed = false) {
  desktop::MakeDir(folder);
  using soundwriter::VorbisBytes;
  using soundwriter::WavBytes;
  const auto put = [&](const Voice& v, const std::vector<std::uint8_t>& bytes) {
    if (skip != v.file) soundwriter::WriteFile(folder + "/" + v.file, bytes);
  };
  put(kByButton[0], WavBytes(16, 2, 44100, Tone(700, 44100, 2, 100)));
  put(kByButton[1], WavBytes(16, 1, 11025, Tone(900, 11025, 1, 100)));
  put(kByButton[2], WavBytes(16, 1, 48000, Tone(500, 48000, 1, 100, doubleRed ? 2000 : 0)));
  put(kByButton[3], VorbisBytes(1, 44100, Tone(1100, 44100, 1, 100)));  // named .wav all the same
  put(kByButton[4], WavBytes(8, 1, 22050, Tone(1700, 22050, 1, 100)));
  put(kByButton[5], WavBytes(8, 2, 32000, Tone(1300, 32000, 2, 100)));
}

// The amplitude of the tone `hz` in the Hann-windowed frames [from, from + kWindow).
double ToneAmplitude(const std::vector<float>& left, std::size_t from, double hz) {
  return tone::Amplitude(left, from, hz, kOutputRate, kWindow);
}

struct Onset {
  std::size_t window;
  std::string voice;
};

// Every start of a voice's tone in the output, in time order. A tone counts once it holds for
// kHeldWindows windows (30 ms of its 100): a dropout in a server's recording is a click, which
// spreads a tone's energy into its neighbours' frequencies for a window or two, and is no strike.
constexpr std::size_t kHeldWindows = 3;
std::vector<Onset> Onsets(const std::string& floatStereo) {
  std::vector<float> left(floatStereo.size() / 8);
  for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], &floatStereo[i * 8], 4);
  const std::size_t windows = left.size() / kWindow;
  std::vector<Onset> onsets;
  for (const Voice& v : kByButton) {
    std::size_t run = 0;  // windows the tone has held so far
    for (std::size_t w = 0; w <= windows; ++w) {
      if (w < windows && ToneAmplitude(left, w * kWindow, v.hz) > kPresent) {
        ++run;
        continue;
      }
      if (run >= kHeldWindows) onsets.push_back({w - run, v.name});
      run = 0;
    }
  }
  std::stable_sort(onsets.begin(), onsets.end(),
                   [](const Onset& a, const Onset& b) { return a.window < b.window; });
  return onsets;
}

// The output's last 30 ms are silence: the tones heard so far have ended, so that the next strike
// is heard apart from them.
bool QuietAtTheEnd(const std::string& floatStereo) {
  constexpr std::size_t kTailBytes = kOutputRate * 3 / 100 * 8;
  if (floatStereo.size() < kTailBytes) return false;
  return std::all_of(floatStereo.end() - kTailBytes, floatStereo.end(),
                     [](char byte) { return byte == 0; });
}

std::vector<std::string> Names(const std::vector<Onset>& onsets) {
  std::vector<std::string> names;
  for (const auto& o : onsets) names.push_back(o.voice);
  return names;
}

// Lines sent to the kit, then the number of voices heard in all before the next lines go.
struct Move {
  const char* lines;
  std::size_t heard;
};

struct SoundCase {
  const char* name;
  std::vector<std::string> controllers;
  const char* sets;  // "normal", "missing-green", "double-red", "file"
  std::vector<Move> moves;
  std::vector<std::string> heard;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class Strikes : public testing::TestWithParam<SoundCase> {};

TEST_P(Strikes, SoundAsTheMappedVoices) {
  const SoundCase& c = GetParam();
  desktop::TempDir dir, out;
  const std::string sets = dir.path() + "/sets";
  const std::string kind = c.sets;
  std::string firstSet = "Kit";
  if (kind == "file") {
    desktop::MakeDir(sets);
    firstSet = "notes.txt";
    desktop::WriteFile(sets + "/" + firstSet, "not a set\n");
  } else {
    WriteVoices(sets + "/Kit", kind == "missing-green" ? VoiceFileName(VoiceId::Green) : "", kind == "double-red");
  }
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  endtoend::DiskKit kit(exe, c.controllers, out.path());
  for (const Move& move : c.moves) {
    ASSERT_TRUE(kit.Send(move.lines)) << "the kit ended: " << kit.Stderr();
    if (move.heard == 0) continue;  // nothing to wait for: the lines are acted on in order
    EXPECT_TRUE(kit.WaitHeard([&](const std::string& raw) {
      return Onsets(raw).size() >= move.heard && QuietAtTheEnd(raw);
    })) << "after \"" << move.lines << "\": " << testing::PrintToString(Names(Onsets(kit.Audio())));
  }
  const auto run = kit.Close();
  ASSERT_TRUE(run.status) << "still running; standard error: " << run.stderrText;
  EXPECT_EQ(*run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, sets + "/" + firstSet + "/red.wav\r\n");
  // No sound loads from a file in the place of a set, so the output may never open: there is
  // nothing to hear either way.
  EXPECT_EQ(Names(Onsets(run.audio)), c.heard);
}

// Every strike waits until the one before it is heard and has ended, so the order heard is the
// order struck.
// Strikes that play nothing are followed by one that plays: once it is heard, a voice they played
// wrongly would have been heard too.
INSTANTIATE_TEST_SUITE_P(
    VirtualKit, Strikes,
    testing::Values(
        SoundCase{"EveryMappedButtonInEveryFormat",
                  {"Kit"},
                  "normal",
                  {{"hit 0", 1},
                   {"hit 1", 2},
                   {"hit 2", 3},
                   {"hit 3", 4},
                   {"hit 4", 5},
                   {"hit 5", 6}},
                  {"Blue", "Green", "Red", "Yellow", "Bass", "Orange"}},
        // Red is two tones two seconds apart: both hits sound twice, the second hit's tones
        // between the first's, and Blue, struck once the second red is heard, between them too.
        SoundCase{"HitsOverlapTheOnesStillSounding",
                  {"Kit"},
                  "double-red",
                  {{"hit 2", 1}, {"hit 2", 2}, {"hit 0", 3}, {"", 5}},
                  {"Red", "Red", "Blue", "Red", "Red"}},
        // Buttons 6 to 15 struck while pad 3 is held: each line is scanned before the next.
        SoundCase{"HeldPadPlaysOnceAndButtonsSixOnAreSilent",
                  {"Kit"},
                  "normal",
                  {{"down 3", 1}, {"hit 6\nhit 7\nhit 10\nhit 15\nup 3\nhit 1", 2}},
                  {"Yellow", "Green"}},
        SoundCase{"MissingVoiceSilencesItsPadOnly",
                  {"Kit"},
                  "missing-green",
                  {{"hit 1\nhit 2", 1}, {"hit 1\nhit 0", 2}},
                  {"Red", "Blue"}},
        SoundCase{"SetThatIsAFileSilencesEveryPad",
                  {"Kit"},
                  "file",
                  {{"hit 0\nhit 1\nhit 2\nhit 3\nhit 4\nhit 5", 0}},
                  {}},
        // The pads of the controller left behind are not read; back on it, a pad still held
        // counts as a press at the first scan (the controller was last seen with it up). Kit A's
        // button 0 goes down and up while Kit B is read: it plays nothing.
        SoundCase{"StrikesComeFromTheChosenController",
                  {"Kit A", "Kit B"},
                  "normal",
                  {{"choose-controller 1\nhit 1 1", 1},
                   {"down 0 0\nup 0 0\ndown 2 0\nchoose-controller 0", 2},
                   {"up 2 0\nhit 3 1\nhit 4", 3}},
                  {"Green", "Red", "Bass"}}),
    [](const testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

// Tones recorded at 44.1 kHz, struck on the virtual kit and heard at the output's 48 kHz, come
// through as clean as their 16 bits allow: over half a second of each, everything that is not the
// tone stays 85 dB below it (a converter that slips between the pieces it converts, or aliases,
// leaves far more).
TEST(CdRateVoices, AreHeardCleanAtTheOutputRate) {
  desktop::TempDir dir, out;
  const std::string kit = dir.path() + "/sets/Kit";
  desktop::MakeDir(dir.path() + "/sets");
  desktop::MakeDir(kit);
  const auto steady = [](double hz) {
    std::vector<float> s(44100);
    for (std::size_t i = 0; i < s.size(); ++i) {
      s[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
    }
    return soundwriter::WavBytes(16, 1, 44100, s);
  };
  soundwriter::WriteFile(kit + "/" + VoiceFileName(VoiceId::Red), steady(1000));   // button 2
  soundwriter::WriteFile(kit + "/" + VoiceFileName(VoiceId::Blue), steady(15000));  // button 0
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  // The first audible frame of the sound at or after `from`, or nothing yet.
  const auto audible = [](const std::vector<float>& stereo, std::size_t from) {
    for (std::size_t i = from; i < stereo.size() / 2; ++i) {
      if (std::abs(stereo[2 * i]) >= 0.01f) return std::optional<std::size_t>(i);
    }
    return std::optional<std::size_t>();
  };
  constexpr std::size_t kToneAndRoom = kOutputRate * 11 / 10;  // a tone lasts a second
  endtoend::DiskKit player(exe, {"Kit"}, out.path());
  // Each strike once the tone before has ended in the output; the window closed once the second
  // has sounded long enough to be measured.
  std::size_t from = 0;
  for (const char* strike : {"hit 2", "hit 0"}) {
    ASSERT_TRUE(player.Send(strike)) << player.Stderr();
    EXPECT_TRUE(player.WaitHeard([&](const std::string& raw) {
      const std::vector<float> stereo = endtoend::Samples(raw);
      const auto onset = audible(stereo, from);
      if (!onset || stereo.size() / 2 < *onset + kToneAndRoom) return false;
      from = *onset + kToneAndRoom;
      return true;
    })) << strike << " was not heard to its end";
  }
  const auto run = player.Close();
  ASSERT_TRUE(run.status) << "still running; standard error: " << run.stderrText;
  EXPECT_EQ(*run.status, 0) << run.stderrText;

  const std::vector<float> stereo = endtoend::Samples(run.audio);
  const std::size_t frames = stereo.size() / 2;
  // Each tone from its first audible frame on; measured from 100 ms in, for half a second.
  from = 0;
  for (const double hz : {1000.0, 15000.0}) {
    while (from < frames && std::abs(stereo[2 * from]) < 0.01f) ++from;
    const std::size_t start = from + kOutputRate / 10, length = kOutputRate / 2;
    ASSERT_LE(start + length, frames) << hz << " Hz was not heard for long enough";
    const tone::Fitted f =
        tone::Fit(stereo.data() + 2 * start, 2, length, hz, kOutputRate, kOutputRate / 50);
    EXPECT_NEAR(f.amplitude, 0.5, 0.01) << hz << " Hz";
    EXPECT_LE(f.residualDb, -85.0) << hz << " Hz";
    // Past this tone's end (it lasts a second) before looking for the next.
    from += static_cast<std::size_t>(kOutputRate) * 11 / 10;
  }
}

}  // namespace

// The same strikes heard on a desktop's sound server: a private headless PipeWire whose null sink
// is recorded, reached through the native PipeWire output and, under pw-jack, through JACK.
namespace {

// What happens to the server while the player runs.
enum class Outage {
  None,
  // Killed and not started again: the player goes on without sound (strikes, a set chosen) and
  // ends at its close as usual.
  Killed,
  // Killed and started again (at `rateAfter`): the player finds it again by itself and the
  // strikes after the return are heard, as the right drums.
  Restarted,
};

struct ServerCase {
  const char* name;
  bool underPwJack;
  Outage outage;
  int rateAfter = 48000;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class OnASoundServer : public testing::TestWithParam<ServerCase> {};

// The float samples of a WAV file as pw-record writes it (float32 stereo), without the header.
std::string WavData(const std::string& wav) {
  const auto at = wav.find("data");
  return at == std::string::npos ? std::string() : wav.substr(at + 8);
}

// The voices struck, in order. A real-time server may drop a buffer now and then under load; the
// tone that comes back within its own length after such a gap is the same strike.
std::vector<std::string> Struck(const std::vector<Onset>& onsets) {
  constexpr std::size_t kToneWindows = 15;  // a tone lasts 100 ms: 10 windows, and some room
  std::vector<Onset> kept;
  for (const Onset& o : onsets) {
    const bool again = std::any_of(kept.begin(), kept.end(), [&](const Onset& k) {
      return k.voice == o.voice && o.window - k.window < kToneWindows;
    });
    if (!again) kept.push_back(o);
  }
  return Names(kept);
}

std::string RunningOn(const desktop::HeadlessPipeWire& pipewire, const std::string& command) {
  return desktop::Shell("XDG_RUNTIME_DIR='" + pipewire.RuntimeDir() + "' " + command +
                        " 2>/dev/null");
}

// The null sink's monitor, recorded into `file` from the moment this returns.
desktop::Child StartRecorder(const desktop::HeadlessPipeWire& pipewire, const std::string& folder,
                             const std::string& file) {
  desktop::Child recorder = desktop::Start(
      BTRX_PW_RECORD,
      {"--target", desktop::HeadlessPipeWire::SinkName(), "-P", "{ stream.capture.sink = true }",
       "--format", "f32", "--rate", std::to_string(kOutputRate), "--channels", "2", file},
      folder, folder, pipewire.ClientEnv());
  const auto recorderLinked = [&] {
    return RunningOn(pipewire, "pw-link -l").find("pw-record:input_FL") != std::string::npos;
  };
  EXPECT_TRUE(desktop::WaitFor(recorderLinked, 10000)) << "the recorder never joined the sink";
  return recorder;
}

// The voices heard in a recording, once the recorder has ended.
std::vector<std::string> Heard(desktop::Child& recorder, const std::string& file) {
  kill(recorder.pid, SIGINT);
  if (!desktop::WaitExit(recorder, 5000)) {
    desktop::Kill(recorder);
    ADD_FAILURE() << "the recorder did not end: " << recorder.Stderr();
  }
  const std::string raw = WavData(desktop::ReadFile(file));
  EXPECT_FALSE(raw.empty()) << "nothing recorded";
  return Struck(Onsets(raw));
}

// The voices heard so far in a recording that is still being written.
std::vector<std::string> HeardSoFar(const std::string& file) {
  return Struck(Onsets(WavData(desktop::ReadFile(file))));
}

// Strikes them one at a time, each once the one before is heard in the recording `file`.
void StrikeInTurn(desktop::StepKit& kit, const std::string& file,
                  const std::vector<std::pair<const char*, const char*>>& strikes) {
  std::size_t heard = 0;
  for (const auto& [line, voice] : strikes) {
    ASSERT_TRUE(kit.Send(line)) << "the player ended: " << kit.child.Stderr();
    ++heard;
    ASSERT_TRUE(desktop::WaitFor([&] { return HeardSoFar(file).size() >= heard; },
                                 endtoend::kGiveUpMs))
        << voice << " (" << line << ") not heard; so far "
        << testing::PrintToString(HeardSoFar(file));
  }
}

// Without a server the player is struck through (Red three times, a set chosen, Blue). Around a
// restart nothing is struck until the player's output is back in the graph, so that the first
// strike after it (Blue) is the player's first call into audio since the kill: the loss and the
// return must have woken the player by themselves.
TEST_P(OnASoundServer, StrikesAreHeard) {
  const ServerCase& c = GetParam();
  desktop::HeadlessPipeWire pipewire;
  ASSERT_TRUE(pipewire.Up()) << pipewire.Problem();
  desktop::TempDir dir, out;
  const std::string sets = dir.path() + "/sets";
  WriteVoices(sets + "/Kit");
  // A second set to choose while the server is gone.
  if (c.outage == Outage::Killed) WriteVoices(sets + "/Kit 2");
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());

  // The null sink's monitor, recorded from before the player starts.
  const std::string recording = out.path() + "/sink.wav";
  desktop::Child recorder = StartRecorder(pipewire, out.path(), recording);

  std::vector<std::string> args{"--controller", "Kit"};
  std::string program = exe;
  if (c.underPwJack) {
    args.insert(args.begin(), exe);
    program = BTRX_PW_JACK;
  }
  desktop::StepKit kit;
  kit.Start(program, args, out.path(), out.path(), pipewire.ClientEnv());
  desktop::Child& child = kit.child;
  // The player's output joins the graph under the program's name; the native stream says what
  // it is, so that users can write rules for it.
  std::string node;
  const auto playerInGraph = [&] {
    node = RunningOn(pipewire, "pw-dump Node");
    return node.find("\"node.name\": \"BTRX Drums\"") != std::string::npos;
  };
  EXPECT_TRUE(desktop::WaitFor(playerInGraph, 10000)) << "the player's output never joined";
  if (!c.underPwJack) {
    for (const char* property : {"\"application.name\": \"BTRX Drums\"",
                                 "\"media.category\": \"Playback\"",
                                 "\"media.role\": \"Production\""}) {
      EXPECT_NE(node.find(property), std::string::npos) << property << " missing in " << node;
    }
  }
  const std::string afterReturn = out.path() + "/after-return.wav";
  std::optional<desktop::Child> secondRecorder;
  if (c.outage == Outage::None) {
    StrikeInTurn(kit, recording, {{"hit 2", "Red"}, {"hit 0", "Blue"}, {"hit 4", "Bass"}});
  } else {
    // Killed once the player's output is part of the graph, while the player runs.
    EXPECT_FALSE(desktop::WaitExit(child, 0)) << "the player ended early: " << child.Stderr();
    pipewire.Stop();
    kill(recorder.pid, SIGINT);
    if (!desktop::WaitExit(recorder, 5000)) desktop::Kill(recorder);
    // The player runs on without its server: the set chosen while the server is gone writes its
    // line (when the server comes back at once, the strikes after its return show it).
    if (c.outage == Outage::Killed) {
      ASSERT_TRUE(kit.Send("hit 2\nhit 2\nhit 2\nchoose-set 1\nhit 0")) << child.Stderr();
      const auto twoLines = [&] {
        const std::string lines = child.Stdout();
        return std::count(lines.begin(), lines.end(), '\n') >= 2;
      };
      EXPECT_TRUE(desktop::WaitFor(twoLines, endtoend::kGiveUpMs))
          << "no set chosen without the server";
    }
    EXPECT_FALSE(desktop::WaitExit(child, 0)) << "the player ended with its server: "
                                              << child.Stderr();
  }
  if (c.outage == Outage::Restarted) {
    ASSERT_TRUE(pipewire.Restart(c.rateAfter)) << pipewire.Problem();
    secondRecorder.emplace(StartRecorder(pipewire, out.path(), afterReturn));
    ASSERT_TRUE(desktop::WaitFor(playerInGraph, endtoend::kGiveUpMs))
        << "the player's output never came back";
    StrikeInTurn(kit, afterReturn, {{"hit 0", "Blue"}, {"hit 4", "Bass"}});
  }
  kit.Send("close");
  const auto status = desktop::WaitExit(child, endtoend::kGiveUpMs);
  ASSERT_TRUE(status) << "still running; standard error: " << child.Stderr();
  EXPECT_EQ(*status, 0) << child.Stderr();
  // One line for the set loaded at start and one for the set chosen during the outage; an output
  // found again at another rate loads the set again without a line.
  const std::string kit1 = sets + "/Kit/red.wav\r\n", kit2 = sets + "/Kit 2/red.wav\r\n";
  if (c.outage == Outage::Killed) {
    // The sets are listed in the folder's own order: the second one listed is the one chosen.
    EXPECT_TRUE(child.Stdout() == kit1 + kit2 || child.Stdout() == kit2 + kit1) << child.Stdout();
    return;
  }
  EXPECT_EQ(child.Stdout(), kit1);

  if (c.outage == Outage::None) {
    EXPECT_EQ(Heard(recorder, recording), (std::vector<std::string>{"Red", "Blue", "Bass"}));
    return;
  }
  EXPECT_EQ(Heard(*secondRecorder, afterReturn), (std::vector<std::string>{"Blue", "Bass"}))
      << "after the server's return";
}

INSTANTIATE_TEST_SUITE_P(
    HeadlessPipeWire, OnASoundServer,
    testing::Values(ServerCase{"PipeWire", false, Outage::None},
                    ServerCase{"Jack", true, Outage::None},
                    ServerCase{"PipeWireKilledMidRun", false, Outage::Killed},
                    ServerCase{"PipeWireRestartedAtAnotherRate", false, Outage::Restarted, 44100},
                    ServerCase{"JackServerRestarted", true, Outage::Restarted}),
    [](const testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
