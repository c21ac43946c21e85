// A drum kit as it is downloaded becomes a set in one command: `make NAME --from KIT` with a
// Hydrogen kit, an SFZ kit or a folder of one-shots, or the kit dropped on the tool. Each kit is
// made here of tones, one pitch a drum, so that what landed on a pad is heard by its pitch and
// its level: the right drum, its hardest hit, the kit's own balance.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "archive_fixture.h"
#include "fixtures.h"

namespace {

using namespace setsfixtures;

// One sound file of a kit: its path in the kit, the pitch that tells it apart and its level.
struct KitFile {
  std::string path;
  double hz;
  double dbfs;
  int ms = 200;
};

void WriteKit(const std::string& folder, const std::vector<KitFile>& files) {
  for (const KitFile& f : files) {
    const std::string path = folder + "/" + f.path;
    MakeFolder(path.substr(0, path.rfind('/')));
    const bool flac = path.size() > 5 && path.substr(path.size() - 5) == ".flac";
    WriteWithLibsndfile(path, flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24 : SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                        44100, 1, Tone(f.hz, 44100, 1, f.ms, f.dbfs));
  }
}

// The level (dBFS) of the tone `hz` in a made voice; -inf when the voice is not there.
double VoiceLevel(const std::string& set, const std::string& pad, double hz) {
  const std::string path = set + "/" + pad + ".wav";
  if (!IsFile(path)) return -INFINITY;
  const std::string bytes = ReadFile(path);
  const auto decoded =
      audio::DecodeByContent(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!decoded) return -INFINITY;
  return 20 * std::log10(ToneAmplitude(decoded->samples, decoded->channels, 0, decoded->rate, hz));
}

struct Heard {
  const char* pad;
  double hz;
  double dbfs;
};

void ExpectHeard(const std::string& set, const std::vector<Heard>& heard) {
  for (const Heard& h : heard) {
    EXPECT_NEAR(VoiceLevel(set, h.pad, h.hz), h.dbfs, 0.5) << h.pad << " at " << h.hz << " Hz";
  }
}

class Import : public testing::Test {
 protected:
  Import() : sets(dir.path() + "/sets"), kit(dir.path() + "/Downloaded Kit") {
    MakeFolder(sets);
    MakeFolder(kit);
  }
  ToolRun Make(const std::string& from, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"make", "Kit", "--from", from, "--sets", sets};
    args.insert(args.end(), more.begin(), more.end());
    return SetsTool(args, dir.path());
  }
  TempFolder dir;
  const std::string sets, kit;
};

// A Hydrogen kit whose file names say nothing: the kit file names the instruments, the layers'
// velocity ranges say which is the hardest hit, and volume x gain is the designer's balance. The
// set as a whole is brought to -1 dBFS at its loudest voice, keeping that balance.
TEST_F(Import, HydrogenKitTakesItsInstrumentsHardestLayersAndBalance) {
  WriteKit(kit, {{"beats_01.flac", 100, -20}, {"beats_02.flac", 100, -6},  // Kick, soft / hard
                 {"beats_03.flac", 300, -6},                              // Snare
                 {"beats_04.flac", 900, -6},  {"beats_05.flac", 950, -6},  // hats: closed, open
                 {"beats_06.flac", 1300, -6},                             // crash
                 {"x-tom-0105.wav", 500, -6}, {"x-tom-0106.wav", 400, -6}});  // high tom, floor tom
  WriteFile(kit + "/drumkit.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>Downloaded Kit</name>
 <instrumentList>
  <instrument><id>0</id><name>d3 - kick 1</name><volume>1</volume><gain>1</gain>
   <layer><filename>beats_02.flac</filename><min>0.5</min><max>1</max><gain>1</gain></layer>
   <layer><filename>beats_01.flac</filename><min>0</min><max>0.5</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>1</id><name>d#3 - snare 1</name><volume>0.5</volume><gain>1</gain>
   <layer><filename>beats_03.flac</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>2</id><name>f#3 - hi-hat closed</name><volume>1</volume><gain>0.5</gain>
   <layer><filename>beats_04.flac</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>3</id><name>a#3 - hi-hat open</name><volume>1</volume><gain>1</gain>
   <layer><filename>beats_05.flac</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>4</id><name>Crash</name><volume>1</volume><gain>1</gain>
   <layer><filename>beats_06.flac</filename><min>0</min><max>1</max><gain>0.5</gain></layer>
  </instrument>
  <instrument><id>5</id><name>Floor Tom</name><volume>1</volume><gain>1</gain>
   <layer><filename>x-tom-0106.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument><id>6</id><name>High Tom</name><volume>1</volume><gain>1</gain>
   <layer><filename>x-tom-0105.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
  </instrument>
 </instrumentList>
</drumkit_info>
)");
  const ToolRun run = Make(kit);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "mapping: ").size(), 6u) << run.out;
  EXPECT_NE(run.out.find("mapping: bass <- d3 - kick 1: beats_02.flac, the hardest of 2 layers"),
            std::string::npos)
      << run.out;
  // -6 dBFS at the loudest, raised 5 dB to -1; the rest keep their distance to it.
  ExpectHeard(sets + "/Kit", {{"bass", 100, -1},   {"red", 300, -7},     {"yellow", 900, -7},
                              {"orange", 1300, -7}, {"blue", 500, -1},    {"green", 400, -1}});
}

// An SFZ kit in a zip: keys (as numbers and note names, through a define and an include) say
// what each region is, the highest velocity range is the hardest hit, the first round-robin take
// is taken, and volume (dB) and amplitude (%) are the balance.
TEST_F(Import, SfzKitInAZipMapsGeneralMidiKeys) {
  const std::string staged = dir.path() + "/staged";
  WriteKit(staged, {{"samples/smp_01.wav", 100, -20}, {"samples/smp_02.wav", 100, -6},
                    {"samples/smp_03.wav", 110, -6},  // a second round-robin take of the kick
                    {"samples/smp_04.wav", 300, -6},  {"samples/smp_05.wav", 900, -6},
                    {"samples/smp_06.wav", 1300, -6}, {"samples/smp_07.wav", 500, -6},
                    {"samples/smp_08.wav", 400, -6},  {"samples/smp_09.wav", 700, -6}});
  WriteFile(staged + "/kit.sfz", R"(// a small drum kit
<control> default_path=samples/
#define $KICK 36
<global> volume=0
<group> key=$KICK seq_length=2
<region> sample=smp_01.wav lovel=1 hivel=64
<region> sample=smp_02.wav lovel=65 hivel=127 seq_position=1
<region> sample=smp_03.wav lovel=65 hivel=127 seq_position=2
<group> key=d2 volume=-6
<region> sample=smp_04.wav
<group>
#include "cymbals.sfzh"
<group> amplitude=100
<region> key=50 sample=smp_07.wav
<region> key=g2 sample=smp_08.wav
<region> key=37 sample=smp_09.wav
)");
  WriteFile(staged + "/cymbals.sfzh", "<region> key=f#2 sample=smp_05.wav\n"
                                      "<region> key=c#3 sample=smp_06.wav amplitude=50\n");
  const std::string zip = dir.path() + "/SFZ Kit.zip";
  PackFolder(zip, Form::kZip, staged);
  const ToolRun run = Make(zip);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectHeard(sets + "/Kit", {{"bass", 100, -1},   {"red", 300, -7},   {"yellow", 900, -1},
                              {"orange", 1300, -7}, {"blue", 500, -1}, {"green", 400, -1}});
  EXPECT_LT(VoiceLevel(sets + "/Kit", "bass", 110), -40);  // not the second take
}

// A producer's pack as downloaded: sub-folders, takes in numbered files, articulations and loops
// beside the plain hits, macOS metadata. Each drum's loudest take by its measured level; the
// highest and the lowest of three toms; the files keep their own levels.
TEST_F(Import, FolderOfOneShotsTakesEachDrumsLoudestPlainHit) {
  WriteKit(kit, {{"Kicks/BD_01.wav", 100, -30}, {"Kicks/BD_02.wav", 100, -4},
                 {"Kicks/BD_03.wav", 100, -12}, {"Kicks/Kick Loop 120bpm.wav", 120, -2, 4500},
                 {"Snares/sd_01.wav", 300, -29}, {"Snares/sd_02.wav", 300, -3},
                 {"Snares/Snare Ghost.wav", 310, -2}, {"Snares/Snare Roll.wav", 320, -2},
                 {"Hats/HH Open.wav", 950, -3},   {"Hats/HH Closed.wav", 900, -5},
                 {"Hats/HH Choke.wav", 970, -2},  {"Cymbals/Ride Bell.wav", 1500, -2},
                 {"Cymbals/Crash 16.wav", 1300, -6}, {"Toms/Tom Floor.wav", 400, -5},
                 {"Toms/Tom Hi.wav", 500, -5},    {"Toms/Tom Mid.wav", 450, -5}});
  WriteFile(kit + "/Kicks/._BD_02.wav", "\x00\x05\x16\x07 not a sound");
  WriteFile(kit + "/__MACOSX/Kicks/._BD_01.wav", "\x00\x05\x16\x07 not a sound");
  WriteFile(kit + "/.DS_Store", "metadata");
  const ToolRun run = Make(kit);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ExpectHeard(sets + "/Kit", {{"bass", 100, -4},    {"red", 300, -3},   {"yellow", 900, -5},
                              {"orange", 1300, -6}, {"blue", 500, -5},  {"green", 400, -5}});
}

// A kit that cannot fill every pad still gives a set, with what it has: the tool says which
// pads stay silent and ends with 1, as `check` does for a set that does not play on every pad.
// A kit that fills no pad gives nothing, with 2.
TEST_F(Import, PartialKitIsMadeWithWhatItHasAndEmptyKitMakesNothing) {
  WriteKit(kit, {{"Kick.wav", 100, -6}, {"Snare.wav", 300, -6}, {"Hat.wav", 900, -6}});
  ToolRun run = Make(kit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  ExpectHeard(sets + "/Kit", {{"bass", 100, -6}, {"red", 300, -6}, {"yellow", 900, -6}});
  for (const char* silent : {"blue", "green", "orange"}) {
    EXPECT_EQ(LinesStartingWith(run.out, std::string("mapping: ") + silent + " stays silent").size(),
              1u)
        << run.out;
  }
  EXPECT_NE(run.err.find("--blue FILE --green FILE --orange FILE"), std::string::npos) << run.err;

  const std::string empty = dir.path() + "/Vocals";
  WriteKit(empty, {{"Vocal Chop.wav", 440, -6}});
  WriteFile(empty + "/readme.txt", "vocals");
  run = SetsTool({"make", "Vocals", "--from", empty, "--sets", sets});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(Entries(sets), std::set<std::string>{"Kit"});
}

// A file given for a pad wins over the kit's choice; a relative one is looked for in the kit
// first, then in the current folder.
TEST_F(Import, GivenFilesWinAndRelativeOnesAreFoundInTheKit) {
  WriteKit(kit, {{"Kick.wav", 100, -6}, {"Snare.wav", 300, -6}, {"Hat.wav", 900, -6},
                 {"Extra/Cowbell.wav", 700, -6}});
  WriteKit(dir.path(), {{"Crash.wav", 1300, -6}});
  const ToolRun run = Make(kit, {"--red", "Extra/Cowbell.wav", "--orange", "Crash.wav"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;  // the toms stay silent
  ExpectHeard(sets + "/Kit", {{"red", 700, -6}, {"orange", 1300, -6}, {"bass", 100, -6}});
}

// A kit dropped on the tool: a set named after the kit in the sets folder beside the tool.
TEST_F(Import, KitDroppedOnTheToolBecomesASetNamedAfterIt) {
  const std::string installed = dir.path() + "/installed";
  MakeFolder(installed + "/sets");
  const std::string tool = CopySetsTool(installed);
  const std::string staged = dir.path() + "/Rock Kit";
  WriteKit(staged, {{"Kick.wav", 100, -6}, {"Snare.wav", 300, -6}, {"HiHat.wav", 900, -6},
                    {"Crash.wav", 1300, -6}, {"Tom 1.wav", 500, -6}, {"Tom 2.wav", 400, -6}});
  const std::string archive = dir.path() + "/Rock Kit.tar.gz";
  PackFolder(archive, Form::kTarGz, staged);
  const ToolRun run = SetsTool({archive}, dir.path(), tool);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Entries(installed + "/sets"), std::set<std::string>{"Rock Kit"});
  ExpectHeard(installed + "/sets/Rock Kit", {{"bass", 100, -6}, {"blue", 500, -6},
                                             {"green", 400, -6}, {"orange", 1300, -6}});
}

}  // namespace
