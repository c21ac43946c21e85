// btrx-drums-sets run as the user runs it, on files made here with libsndfile, on Linux and on
// Windows alike: `check` names what the player does with each kind of file, `make` turns each
// into a voice the player's own decoder accepts with its tone and length intact, and is safe with
// the user's files, whatever their names.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "fixtures.h"
#include "kit_pads.h"
#include "make_set.h"
#include "pads/pads.h"

namespace {

using namespace setsfixtures;

enum class Kind {
  kWav16,
  kWav24,
  kFloat,
  kExtensible16,
  kAiff,
  kFlac,
  kSixChannels,
  kFlacNamedWav,
  kLeadingSilence,
  kOpus,
  kMp3,
  kNoSamples,
  kEmpty,
  kFolder,
};

struct Fixture {
  const char* name;
  Kind kind;
  const char* stored;  // its name in a set's folder
  int rate, channels;
  double hz;
  const char* checkSays;  // what the red pad's line of `check` says
};

constexpr int kToneMs = 300;
constexpr int kSilenceMs = 40;

// Writes the fixture's file at `path`.
void Make(const Fixture& f, const std::string& path) {
  const auto tone = [&](int silenceMs = 0) {
    return Tone(f.hz, f.rate, f.channels, kToneMs, -6.0, silenceMs);
  };
  switch (f.kind) {
    case Kind::kWav16:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, f.rate, f.channels, tone());
    case Kind::kWav24:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, f.rate, f.channels, tone());
    case Kind::kFloat:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, f.rate, f.channels, tone());
    case Kind::kExtensible16:
      return WriteWithLibsndfile(path, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, f.rate, f.channels,
                                 tone());
    case Kind::kFlac:
      return WriteWithLibsndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, f.rate, f.channels,
                                 tone());
    case Kind::kAiff:
      return WriteWithLibsndfile(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, f.rate, f.channels,
                                 tone());
    case Kind::kSixChannels:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, f.rate, f.channels,
                                 tone());
    case Kind::kFlacNamedWav:
      return WriteWithLibsndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, f.rate, f.channels,
                                 tone());
    case Kind::kLeadingSilence:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, f.rate, f.channels,
                                 tone(kSilenceMs));
    case Kind::kOpus:
      return WriteWithLibsndfile(path, SF_FORMAT_OGG | SF_FORMAT_OPUS, f.rate, f.channels, tone());
    case Kind::kMp3:
      return WriteWithLibsndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, f.rate,
                                 f.channels, tone());
    case Kind::kNoSamples:
      return WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
    case Kind::kEmpty:
      return WriteFile(path, "");
    case Kind::kFolder:
      return MakeFolder(path);
  }
}

// Whether this system's libsndfile makes the fixture (the Windows build has no MP3).
bool Makeable(const Fixture& f) {
  return f.kind != Kind::kMp3 || CanWrite(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1);
}

const Fixture kFixtures[] = {
    {"Plain16", Kind::kWav16, "red.wav", 44100, 1, 440,
     "plays: WAV, 16-bit, mono, 44100 Hz, length 300.0 ms, peak -6.0 dBFS, leading silence 0.0 ms"},
    {"TwentyFourBit", Kind::kWav24, "red.wav", 48000, 1, 550,
     "silent: 24-bit WAV: the player takes 8- or 16-bit; `btrx-drums-sets make` converts it"},
    {"Float", Kind::kFloat, "red.wav", 44100, 2, 660,
     "silent: 32-bit floating-point WAV: the player takes 8- or 16-bit"},
    {"Extensible16", Kind::kExtensible16, "red.wav", 44100, 2, 770,
     "silent: 16-bit WAV with an extensible header (WAVE_FORMAT_EXTENSIBLE)"},
    {"Aiff", Kind::kAiff, "red.wav", 44100, 1, 880, "silent: AIFF is not played"},
    {"Flac", Kind::kFlac, "red.flac", 48000, 1, 990,
     "silent: no file named red.wav \u2014 found red.flac; the player reads only red.wav"},
    {"SixChannels", Kind::kSixChannels, "red.wav", 48000, 6, 1100,
     "silent: 6-channel WAV: the player takes mono or stereo; `btrx-drums-sets make` folds it"},
    {"FlacNamedWav", Kind::kFlacNamedWav, "red.wav", 44100, 1, 1210,
     "silent: FLAC is not played; `btrx-drums-sets make` converts it"},
    {"LeadingSilence", Kind::kLeadingSilence, "red.wav", 44100, 1, 1320,
     "plays: WAV, 16-bit, mono, 44100 Hz, length 340.0 ms, peak -6.0 dBFS, leading silence 40.0"},
    {"CaseMismatch", Kind::kWav16, "Red.WAV", 22050, 1, 1430,
     kNamesIgnoreCase
         ? "plays: WAV, 16-bit, mono, 22050 Hz"
         : "silent: no file named red.wav \u2014 found Red.WAV; names are case-sensitive on this "
           "system"},
    {"OggOpus", Kind::kOpus, "red.wav", 48000, 2, 1540,
     "silent: Ogg Opus is not played (only Ogg Vorbis); `btrx-drums-sets make` converts it"},
    {"Mp3", Kind::kMp3, "red.wav", 44100, 1, 1650,
     "silent: MP3 is not played; `btrx-drums-sets make` converts it"},
    {"NoSamples", Kind::kNoSamples, "red.wav", 0, 0, 0,
     "silent: holds no sound: its data chunk is empty"},
    {"Empty", Kind::kEmpty, "red.wav", 0, 0, 0, "silent: empty file"},
    {"Folder", Kind::kFolder, "red.wav", 0, 0, 0, "silent: not a regular file"},
};

bool Convertible(const Fixture& f) { return f.rate > 0 && Makeable(f); }

std::string RedLine(const std::string& out, const std::string& set) {
  const auto lines = LinesStartingWith(out, set + ": red (button 2): ");
  return lines.empty() ? "" : lines.front();
}

// Every case as a set of its own, holding only the red pad's file: one run of `check` on the
// sets folder names them all.
TEST(Check, NamesWhatThePlayerDoesWithEachKindOfFile) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets";
  for (const Fixture& f : kFixtures) {
    if (!Makeable(f)) continue;
    MakeFolder(sets + "/" + f.name);
    Make(f, sets + "/" + f.name + "/" + f.stored);
  }
  const ToolRun run = SetsTool({"check", sets});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.crlf) << "lines end in CR LF on Windows";
  for (const Fixture& f : kFixtures) {
    if (!Makeable(f)) continue;
    SCOPED_TRACE(f.name);
    EXPECT_NE(RedLine(run.out, f.name).find(f.checkSays), std::string::npos)
        << RedLine(run.out, f.name);
    EXPECT_EQ(LinesStartingWith(run.out, std::string(f.name) + ": 1 of 6 pads play").size() +
                  LinesStartingWith(run.out, std::string(f.name) + ": 0 of 6 pads play").size(),
              1u);
  }
  // The only warnings: the leading silence, and no second report of a file already named.
  const auto warnings = LinesStartingWith(run.out, "LeadingSilence: red (button 2): warning: ");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("leading silence 40.0 ms"), std::string::npos);
  EXPECT_EQ(run.out.find("extra file Red.WAV"), std::string::npos);
  EXPECT_EQ(run.out.find("extra file red.flac"), std::string::npos);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "colour outside a terminal";
}

TEST(Check, PadsInButtonOrderWarningsAndExitStatus) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets";
  MakeGoodSet(sets + "/Good");
  ToolRun run = SetsTool({"check", sets + "/Good"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> pads;
  for (const auto& line : LinesStartingWith(run.out, sets + "/Good: ")) {
    pads.push_back(line.substr(sets.size() + 7, line.find(':', sets.size() + 7) - sets.size() - 7));
  }
  EXPECT_EQ(pads, (std::vector<std::string>{"blue (button 0)", "green (button 1)",
                                            "red (button 2)", "yellow (button 3)",
                                            "bass (button 4)", "orange (button 5)",
                                            "6 of 6 pads play"}));

  // A clipped voice and a stray file in a set, and a file among the sets.
  MakeGoodSet(sets + "/Loud");
  std::vector<double> square(4410);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 ? 1.0 : -1.0;
  WriteWithLibsndfile(sets + "/Loud/red.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, square);
  WriteFile(sets + "/Loud/notes.txt", "recorded on a Tuesday\n");
  WriteFile(sets + "/readme.txt", "not a set\n");
  run = SetsTool({"check", sets});
  EXPECT_EQ(run.status, 1);
  const auto has = [&](const std::string& line) {
    return std::find(LinesStartingWith(run.out, line).begin(), LinesStartingWith(run.out, line).end(),
                     line) != LinesStartingWith(run.out, line).end();
  };
  EXPECT_TRUE(has("Loud: red (button 2): warning: clipping: 4410 samples at full scale")) << run.out;
  EXPECT_TRUE(has("Loud: warning: extra file notes.txt is not a voice")) << run.out;
  EXPECT_TRUE(has("Loud: 6 of 6 pads play"));
  EXPECT_TRUE(has("readme.txt: warning: a file, not a set folder: the player lists it as a set "
                  "and every pad is silent"))
      << run.out;
  EXPECT_TRUE(has("readme.txt: 0 of 6 pads play, 6 silent"));
  EXPECT_TRUE(has("Good: 6 of 6 pads play"));

  // Usage errors.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", dir.path() + "/no-such-folder"},
        {"check", "--all"},
        {"inspect"},
        {}}) {
    run = SetsTool(args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// Without a folder, check looks where the player looks: in "sets" beside the executable, whatever
// the current folder.
TEST(Check, DefaultIsTheSetsFolderBesideTheProgram) {
  TempFolder installed, elsewhere;
  const std::string exe = CopySetsTool(installed.path());
  ToolRun run = SetsTool({"check"}, elsewhere.path(), exe);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no folder called \"sets\""), std::string::npos) << run.err;
  MakeGoodSet(installed.path() + "/sets/Beside");
  MakeGoodSet(elsewhere.path() + "/sets/Here");
  run = SetsTool({"check"}, elsewhere.path(), exe);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "Beside: ").size(), 7u) << run.out;
  EXPECT_EQ(run.out.find("Here"), std::string::npos);
}

TEST(Check, EveryPadOfTheDemoSetsPlays) {
  const ToolRun run = SetsTool({"check", BuildBinDir() + "/sets"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "Synth Kit: ").size(), 7u) << run.out;
  EXPECT_EQ(LinesStartingWith(run.out, "Electro Kit: ").size(), 7u) << run.out;
  EXPECT_EQ(run.out.find("silent"), std::string::npos);
}

// What the player's decoder makes of a voice file.
std::optional<audio::Decoded> PlayerDecodes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return audio::DecodeByContent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class MakeFrom : public testing::TestWithParam<Fixture> {};

TEST_P(MakeFrom, GivesAVoiceThePlayerDecodesWithItsToneAndLength) {
  const Fixture& f = GetParam();
  TempFolder dir;
  const std::string input = dir.path() + "/input-" + f.stored;
  Make(f, input);
  const std::string before = ReadFile(input);
  MakeFolder(dir.path() + "/sets");

  const ToolRun run = SetsTool({"make", "Made", "--red", input, "--sets", dir.path() + "/sets"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(input), before) << "the input was changed";
  // It ends with the check of the new set.
  EXPECT_NE(RedLine(run.out, "Made").find("plays: WAV, 16-bit"), std::string::npos) << run.out;
  EXPECT_EQ(LinesStartingWith(run.out, "Made: 1 of 6 pads play, 5 silent").size(), 1u);

  const std::string voice = dir.path() + "/sets/Made/red.wav";
  const std::string bytes = ReadFile(voice);
  ASSERT_GE(bytes.size(), 36u);
  EXPECT_EQ(bytes.substr(12, 4), "fmt ");
  EXPECT_EQ(bytes[20], 1) << "format tag";
  EXPECT_EQ(bytes[34], 16) << "bits";
  const auto decoded = PlayerDecodes(voice);
  ASSERT_TRUE(decoded) << "the player's decoder refuses the voice";
  EXPECT_EQ(decoded->rate, f.rate);
  EXPECT_EQ(decoded->channels, std::min(f.channels, 2));

  // A 16-bit source keeps its samples as they were: nothing is added to them.
  if (f.kind == Kind::kWav16) {
    const auto source = PlayerDecodes(input);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->samples == decoded->samples);
  }
  // The tone's length, less the trimmed silence (a few frames of fade-in are kept).
  const std::size_t toneFrames = std::size_t(f.rate) * kToneMs / 1000;
  EXPECT_GE(decoded->Frames(), toneFrames);
  EXPECT_LE(decoded->Frames(), toneFrames + 20);
  // The tone's pitch, in every channel; its level too, unless channels were folded together.
  for (int c = 0; c < decoded->channels; ++c) {
    const double at = ToneAmplitude(decoded->samples, decoded->channels, c, f.rate, f.hz);
    const double off = ToneAmplitude(decoded->samples, decoded->channels, c, f.rate, f.hz * 1.5);
    EXPECT_GT(at, 100 * off) << "channel " << c;
    if (f.channels <= 2) {
      EXPECT_NEAR(20 * std::log10(at), -6.0, 0.3) << "channel " << c;
    }
  }
}

std::vector<Fixture> ConvertibleFixtures() {
  std::vector<Fixture> out;
  for (const Fixture& f : kFixtures) {
    if (Convertible(f)) out.push_back(f);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, MakeFrom, testing::ValuesIn(ConvertibleFixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           return std::string(info.param.name);
                         });

// A tone at the bottom of 16 bits, from a 24-bit file: dither keeps it at its own level, where
// cutting the extra bits would leave little or nothing of it.
TEST(Make, DitherKeepsAQuietToneAtItsLevel) {
  for (const double dbfs : {-90.0, -100.0}) {
    SCOPED_TRACE(dbfs);
    TempFolder dir;
    const std::string input = dir.path() + "/quiet.wav";
    WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1,
                        Tone(1000, 48000, 1, 2000, dbfs));
    MakeFolder(dir.path() + "/sets");
    const ToolRun run = SetsTool(
        {"make", "Quiet", "--red", input, "--sets", dir.path() + "/sets", "--keep-silence"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("dithered to 16 bits"), std::string::npos);
    const auto decoded = PlayerDecodes(dir.path() + "/sets/Quiet/red.wav");
    ASSERT_TRUE(decoded);
    const double level = 20 * std::log10(ToneAmplitude(decoded->samples, 1, 0, 48000, 1000));
    EXPECT_NEAR(level, dbfs, 1.5);
  }
}

TEST(Make, KeepSilenceAndNormalize) {
  TempFolder dir;
  const Fixture& silent = kFixtures[8];
  ASSERT_EQ(silent.kind, Kind::kLeadingSilence);
  const std::string input = dir.path() + "/late.wav";
  Make(silent, input);
  const std::string sets = dir.path() + "/sets";
  MakeFolder(sets);
  ToolRun run = SetsTool({"make", "Kept", "--red", input, "--sets", sets, "--keep-silence"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto decoded = PlayerDecodes(sets + "/Kept/red.wav");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Frames(), std::size_t(44100) * (kToneMs + kSilenceMs) / 1000);
  EXPECT_NE(RedLine(run.out, "Kept").find("leading silence 40.0 ms"), std::string::npos);

  run = SetsTool({"make", "Loud", "--red", input, "--sets", sets, "--normalize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(RedLine(run.out, "Loud").find("peak -1.0 dBFS, leading silence 0."),
            std::string::npos)
      << run.out;
}

// An input that fails part-way (a FLAC file cut in the middle) after others converted: no set,
// no temporary folder, and a set being replaced stays as it was.
TEST(Make, InterruptedLeavesNoSetBehind) {
  TempFolder dir;
  const std::string whole = dir.path() + "/whole.flac", cut = dir.path() + "/cut.flac";
  WriteWithLibsndfile(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                      Tone(440, 44100, 1, 3000));
  const std::string bytes = ReadFile(whole);
  WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  const std::string good = dir.path() + "/good.wav";
  WriteWithLibsndfile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1, Tone(440, 44100, 1, 100));

  const std::string sets = dir.path() + "/sets";
  MakeGoodSet(sets + "/Old");
  const std::string oldRed = ReadFile(sets + "/Old/red.wav");
  for (const std::string name : {"New", "Old"}) {
    SCOPED_TRACE(name);
    // Orange is converted last.
    const ToolRun run = SetsTool({"make", name, "--blue", good, "--red", good, "--orange", cut,
                              "--sets", sets, "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("orange"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no set made"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(sets), std::set<std::string>{"Old"});
    EXPECT_EQ(Entries(sets + "/Old").size(), 6u);
    EXPECT_EQ(ReadFile(sets + "/Old/red.wav"), oldRed);
  }
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after "make"; SETS and IN stand for the folders
  int status;
  const char* says;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class MakeRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(MakeRefuses, AndLeavesTheSetsAsTheyWere) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets", in = dir.path() + "/in";
  MakeGoodSet(sets + "/Rock");
  MakeGoodSet(in);
  std::vector<std::string> args{"make"};
  for (std::string a : GetParam().args) {
    if (a.rfind("SETS", 0) == 0) a = sets + a.substr(4);
    if (a.rfind("IN", 0) == 0) a = in + a.substr(2);
    args.push_back(a);
  }
  const std::string before = ReadFile(sets + "/Rock/red.wav");
  const ToolRun run = SetsTool(args, dir.path());
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(Entries(sets), std::set<std::string>{"Rock"});
  EXPECT_EQ(Entries(sets + "/Rock").size(), 6u);
  EXPECT_EQ(ReadFile(sets + "/Rock/red.wav"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Make, MakeRefuses,
    testing::Values(
        Refusal{"EmptyName", {"", "--red", "IN/red.wav", "--sets", "SETS"}, 2, "empty"},
        Refusal{"NameWithSlash", {"a/b", "--red", "IN/red.wav", "--sets", "SETS"}, 2, "\"/\""},
        Refusal{"Dot", {".", "--red", "IN/red.wav", "--sets", "SETS"}, 2, "\".\" or \"..\""},
        Refusal{"DotDot", {"..", "--red", "IN/red.wav", "--sets", "SETS"}, 2, "\".\" or \"..\""},
        Refusal{"NoName", {"--red", "IN/red.wav", "--sets", "SETS"}, 2, "name first"},
        Refusal{"NoPads", {"Jazz", "--sets", "SETS"}, 2, "needs files"},
        Refusal{"UnknownPad", {"Jazz", "--purple", "IN/red.wav", "--sets", "SETS"}, 2, "--purple"},
        Refusal{"SetExists", {"Rock", "--red", "IN/red.wav", "--sets", "SETS"}, 1, "--force"},
        Refusal{"InputInTheReplacedSet",
                {"Rock", "--red", "SETS/Rock/blue.wav", "--sets", "SETS", "--force"},
                1,
                "lies in the set it would replace"},
        Refusal{"InputMissing", {"Jazz", "--red", "IN/none.wav", "--sets", "SETS"}, 1, "no set made"},
        Refusal{"InputNotASound", {"Jazz", "--red", "IN", "--sets", "SETS"}, 1, "not a regular file"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --force never replaces a set that holds one of the inputs, however the input's path spells the
// set's name: where the file system ignores case (Windows, in every alphabet), in any case.
TEST(Make, ForceKeepsASetThatHoldsAnInput) {
  struct Case {
    const char* set;
    const char* spelt;  // the set's name in the input's path
  };
  const Case cases[] = {{"Rock", "Rock"}, {"Rock", "ROCK"}, {"Ärger", "ärger"},
                        {"Σετ", "ΣΕΤ"},   {"Çay", "çAY"}};
  for (const Case& c : cases) {
    if (std::string(c.set) != c.spelt && !kNamesIgnoreCase) continue;
    SCOPED_TRACE(c.spelt);
    TempFolder dir;
    const std::string sets = dir.path() + "/sets";
    MakeGoodSet(sets + "/" + c.set);
    const std::string before = ReadFile(sets + "/" + c.set + "/blue.wav");
    const ToolRun run = SetsTool({"make", c.set, "--red", sets + "/" + c.spelt + "/blue.wav",
                                  "--sets", sets, "--force"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("lies in the set it would replace"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(sets), std::set<std::string>{c.set});
    EXPECT_EQ(Entries(sets + "/" + c.set).size(), 6u);
    EXPECT_TRUE(ReadFile(sets + "/" + c.set + "/blue.wav") == before);
  }
}

// The old set cannot be removed after the new one took its place (a file of it held open, as a
// virus scanner does): the tool says so and ends with status 1, and the old set is not where the
// player lists sets. Where nothing holds a file against its owner (Linux), there is no such case.
TEST(Make, AnOldSetThatCannotBeRemovedIsReported) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets", input = dir.path() + "/snare.wav";
  MakeGoodSet(sets + "/Rock");
  WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, Tone(440, 44100, 1, 100));
  ToolRun run;
  {
    const HeldFile held(sets + "/Rock/blue.wav");
    if (!held.holds()) GTEST_SKIP() << "no file can be held against its removal here";
    run = SetsTool({"make", "Rock", "--red", input, "--sets", sets, "--force"});
  }
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot"), std::string::npos) << run.err;
  EXPECT_EQ(Entries(sets), std::set<std::string>{"Rock"});
}

#ifdef _WIN32
// A folder typed with a separator at its end, in quotes ("C:\My Sets\"), as cmd's completion
// writes it, anywhere on the line: the rules of the Windows command line would read the "\"" as
// a quote inside the folder's name and run it into the rest of the line.
TEST(Make, FolderTypedWithASeparatorBeforeTheClosingQuote) {
  const char* const lines[] = {
      R"(make Rock --red "IN\snare.wav" --sets "SETS\")",
      R"(make Rock --sets "SETS\" --red "IN\snare.wav")",
      R"(make Rock --sets "SETS\\" --red "IN\snare.wav")",
      R"(make Rock --sets "SETS" --red "IN\snare.wav")",
      R"(make "Rock" --red IN\snare.wav --sets "SETS\"   )",
  };
  for (const std::string line : lines) {
    SCOPED_TRACE(line);
    TempFolder dir;
    MakeFolder(dir.path() + "/My Sets");
    MakeFolder(dir.path() + "/inputs");
    WriteWithLibsndfile(dir.path() + "/inputs/snare.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                        1, Tone(440, 44100, 1, 100));
    std::string typed = line;
    std::string base = dir.path();
    for (char& ch : base) {
      if (ch == '/') ch = '\\';
    }
    for (const auto& [word, path] : {std::pair<std::string, std::string>{"SETS", base + "\\My Sets"},
                                     {"IN", base + "\\inputs"}}) {
      typed.replace(typed.find(word), word.size(), path);
    }
    const ToolRun run = SetsToolTyped(typed);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Entries(dir.path() + "/My Sets"), std::set<std::string>{"Rock"});
  }
}
#endif

TEST(Make, ForceReplacesAndNamesAreKeptAsBytes) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets";
  MakeGoodSet(sets + "/Rock");
  const std::string input = dir.path() + "/snare.wav";
  WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, Tone(440, 44100, 1, 100));

  ToolRun run = SetsTool({"make", "Rock", "--red", input, "--sets", sets, "--force"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Entries(sets + "/Rock"), std::set<std::string>{"red.wav"});
  EXPECT_EQ(Entries(sets), std::set<std::string>{"Rock"});

  // Nothing in a name is run: it becomes the folder's name as it is (on Linux byte for byte).
  const std::string name = kOddSetName;
  run = SetsTool({"make", name, "--red", input, "--sets", sets}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsFile(sets + "/" + name + "/red.wav"));
  EXPECT_FALSE(Exists(dir.path() + "/ran"));
  EXPECT_EQ(Entries(sets), (std::set<std::string>{"Rock", name}));
}

// Files named after drums, in several formats: each lands on its pad, shown by its own pitch.
TEST(Make, FromAFolderMapsDrumNamesToPads) {
  TempFolder dir;
  const std::string in = dir.path() + "/Kit Folder";
  MakeFolder(in);
  struct Named {
    const char* file;
    int format;
    double hz;
    const char* pad;  // nullptr: not used
  };
  const Named files[] = {
      {"Kick 01.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 200, "bass"},
      {"Kick 02.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 210, nullptr},
      {"SD_tight.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 400, "red"},
      {"HiHat closed.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1200, "yellow"},
      {"Ride.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1500, "orange"},
      {"Tom hi.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 600, "blue"},
      {"Tom low.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 500, "green"},
      {"Custom loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 900, nullptr},
  };
  for (const Named& n : files) {
    WriteWithLibsndfile(in + "/" + n.file, n.format, 44100, 1, Tone(n.hz, 44100, 1, 200));
  }
  WriteFile(in + "/notes.txt", "kick and snare from the studio\n");
  const std::string sets = dir.path() + "/sets";
  MakeFolder(sets);
  const ToolRun run = SetsTool({"make", "Studio", "--from", in, "--sets", sets});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "mapping: "),
            (std::vector<std::string>{"mapping: blue <- Tom hi.wav", "mapping: green <- Tom low.wav",
                                      "mapping: red <- SD_tight.flac",
                                      "mapping: yellow <- HiHat closed.aiff",
                                      "mapping: bass <- Kick 01.wav, the loudest of 2 takes",
                                      "mapping: orange <- Ride.wav"}));
  EXPECT_EQ(LinesStartingWith(run.out, "Studio: 6 of 6 pads play").size(), 1u) << run.out;
  for (const Named& n : files) {
    if (n.pad == nullptr) continue;
    SCOPED_TRACE(n.file);
    const auto decoded = PlayerDecodes(sets + "/Studio/" + n.pad + ".wav");
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(20 * std::log10(ToneAmplitude(decoded->samples, 1, 0, 44100, n.hz)), -6.0, 0.5);
  }
}

// The tool's pads are the player's: the same button plays the same voice.
TEST(PadMapping, PadsAreThePlayersButtons) {
  for (const auto& pad : setstool::kKitPads) {
    const auto row = std::find_if(PadMap.begin(), PadMap.end(),
                                  [&](const PadMapRow& r) { return r.button == pad.button; });
    ASSERT_NE(row, PadMap.end()) << pad.name;
    EXPECT_EQ(row->voice, pad.voice) << pad.name;
    EXPECT_EQ(std::string(VoiceFileName(pad.voice)), std::string(pad.name) + ".wav");
  }
}

TEST(SetNames, OneFolderNameTheSystemTakes) {
  std::vector<std::string> good{"Rock", "Jazz Kit 2", "..hidden", "a.b", kOddSetName};
  std::vector<std::string> bad{"", ".", "..", "a/b", "/", "Rock/"};
  good.insert(good.end(), kNamesOnlyThisSystemTakes.begin(), kNamesOnlyThisSystemTakes.end());
  bad.insert(bad.end(), kNamesOnlyThisSystemRefuses.begin(), kNamesOnlyThisSystemRefuses.end());
  for (const std::string& ok : good) EXPECT_EQ(setstool::SetNameProblem(ok), "") << ok;
  for (const std::string& refused : bad) EXPECT_NE(setstool::SetNameProblem(refused), "") << refused;
}

}  // namespace

namespace {

// Inputs whose folder and file names lie outside ASCII (no one ANSI code page holds them all):
// read as they are, and named in the output as they are (UTF-8 in a file or pipe). A set may be
// named so too: the player lists and opens set folders by their names as the file system holds
// them.
struct ForeignNames {
  const char* name;
  const char* folder;
  std::vector<const char*> files;  // one: given for the red pad; more: the folder given --from
  int format;
  const char* set;
};

void PrintTo(const ForeignNames& f, std::ostream* os) { *os << f.name; }

class MakeWithNames : public testing::TestWithParam<ForeignNames> {};

TEST_P(MakeWithNames, OutsideAsciiAreReadAndShownAsTheyAre) {
  const ForeignNames& c = GetParam();
  TempFolder dir;
  const std::string in = dir.path() + "/" + c.folder, sets = dir.path() + "/sets";
  MakeFolder(in);
  MakeFolder(sets);
  double hz = 300;
  for (const char* file : c.files) {
    WriteWithLibsndfile(in + "/" + file, c.format, 44100, 1, Tone(hz += 100, 44100, 1, 100));
  }
  std::vector<std::string> args{"make", c.set, "--sets", sets};
  if (c.files.size() == 1) {
    args.insert(args.end(), {"--red", in + "/" + c.files[0]});
  } else {
    args.insert(args.end(), {"--from", in});
  }
  const ToolRun run = SetsTool(args, dir.path());
  EXPECT_TRUE(run.crlf);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Entries(sets), std::set<std::string>{c.set});
  if (c.files.size() == 1) {
    EXPECT_EQ(LinesStartingWith(run.out, "red.wav <- " + in + "/" + c.files[0] + ": ").size(), 1u)
        << run.out;
    EXPECT_EQ(LinesStartingWith(run.out, std::string(c.set) + ": 1 of 6 pads play").size(), 1u);
  } else {
    for (const char* file : c.files) {
      EXPECT_NE(run.out.find(std::string(" <- ") + file), std::string::npos) << file;
    }
    EXPECT_EQ(LinesStartingWith(run.out, std::string(c.set) + ": 6 of 6 pads play").size(), 1u)
        << run.out;
  }
  const ToolRun check = SetsTool({"check", sets + "/" + c.set});
  EXPECT_NE(check.out.find("red (button 2): plays: WAV, 16-bit"), std::string::npos) << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    Make, MakeWithNames,
    testing::Values(
        ForeignNames{"Japanese", "ドラム キット", {"スネア.wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                     "Made"},
        ForeignNames{"Greek", "Τύμπανα", {"κρουστό.flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                     "Made"},
        ForeignNames{"Emoji", "🥁 kit", {"🥁 snare.aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                     "Made"},
        ForeignNames{"FromFolder",
                     "Ελληνικά ドラム",
                     {"Kick κ.wav", "Snare ス.wav", "HiHat 🥁.wav", "Ride ρ.wav", "Tom 1 ト.wav",
                      "Tom 2 ト.wav"},
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                     "Made"},
        ForeignNames{"SetNameOutsideAnsi", "kit", {"snare.wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                     "ドラム"},
        ForeignNames{"SetNameOutsideTheBasicPlane", "kit", {"snare.wav"},
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, "🥁 Ελληνικά"}),
    [](const testing::TestParamInfo<ForeignNames>& info) { return std::string(info.param.name); });

}  // namespace
