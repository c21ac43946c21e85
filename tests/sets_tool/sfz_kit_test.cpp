// An SFZ kit: its preprocessor (#define, #include), headers and the inheritance of opcodes
// across them, keys as numbers and note names, key ranges, velocity layers, round robins and
// gains; what is refused and what is only a problem. The kit's files are texts in a map here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue_lines.h"
#include "kit_files.h"

namespace {

using kitlines::Entries;
using kitlines::Lines;
using Texts = std::map<std::string, std::string>;

// Reads the kit's texts from `texts`, as the kit's source would from its folder or archive.
setstool::TextReader ReaderOf(const Texts& texts) {
  // The lambda holds `texts` by reference, so the map must outlive the reader. A temporary map
  // passed here would leave it dangling after the full expression.
  return [&texts](const std::string& entry, std::string* error) -> std::optional<std::string> {
    // The lookup is exact, case included, so a file is served only under the spelling the kit
    // lists. An include written "KIT.sfz" must therefore be matched to the entry kit.sfz before it
    // is asked for here.
    const auto it = texts.find(entry);
    // A miss is how a test plays an unreadable file. The text set here reappears at the end of the
    // reader's message in AnIncludeThatCannotBeReadSaysWhy, so the two must change together.
    if (it == texts.end()) {
      *error = "cannot be read";
      return std::nullopt;
    }
    return it->second;
  };
}

// A kit whose files are `texts` (every one an entry) and the sounds `sounds`.
std::vector<setstool::SourceEntry> KitEntries(const Texts& texts,
                                              std::vector<std::string> sounds) {
  // `sounds` is the function's own copy, so adding to it leaves the caller's list as it was. The
  // texts follow the sounds in the map's sorted order.
  for (const auto& [entry, text] : texts) sounds.push_back(entry);
  return Entries(sounds);
}

// One kit and all that reading it must give. Both result lists are compared whole and in order, so
// an added region or a changed message has to be entered here as well.
struct SfzCase {
  const char* name;
  Texts texts;  // the root is "kit.sfz", or the first text named *.sfz at the top
  // Names alone: ReaderOf serves nothing but `texts`, so a sound has to be matched by its entry
  // and cannot be opened through the reader.
  std::vector<std::string> sounds;
  // A line holds the entry, label, key, velocity top, take and gain. The top is hivel as a share
  // of 127: 100 gives 0.787, 63 gives 0.496, and no hivel gives 1.000. Without a key the label is
  // empty and the key is a dash.
  std::vector<std::string> lines;
  // An empty list is a check too: the kit must then be read without a single problem.
  std::vector<std::string> problems;
};

// googletest finds this overload through the namespace of SfzCase, so it must stay beside the
// type. A failing case is then shown by its name instead of by a dump of its bytes.
void PrintTo(const SfzCase& c, std::ostream* out) { *out << c.name; }

// Gains multiply across volume and amplitude. A volume of -6.0206 dB is a factor of 0.5 and
// amplitude=50 is another 0.5, so snare.wav under both ends at 0.250; kick.wav, after a bare
// <master>, keeps the 0.5 of <global>; tom.wav, after a bare <global>, is back at 1.000. Likewise
// -12.0412 dB with amplitude=50 is 0.25 * 0.5 = 0.125. Offsets add to the written key:
// octave_offset=1 and note_offset=-2 turn key=26 into 26 + 12 - 2 = 36.
const SfzCase kSfzCases[] = {
    {"DefinesAndNoteNames",
     {{"kit.sfz", R"(
#define $KICK 36
#define $SNARE d2   // a note name
#define $DIR Drum Samples
<region> sample=$DIR/kick.wav key=$KICK
<region> sample=$DIR/snare.wav key=$SNARE
<region> sample=$DIR/hat.wav key=F#2
<region> sample=$DIR/hat.wav key=bb2
<region> sample=$DIR/ride.wav key=eb3
)"}},
     {"Drum Samples/kick.wav", "Drum Samples/snare.wav", "Drum Samples/hat.wav",
      "Drum Samples/ride.wav"},
     {"Drum Samples/kick.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000",
      "Drum Samples/snare.wav | key 38 | key 38 | top 1.000 | take 0 | gain 1.000",
      "Drum Samples/hat.wav | key 42 | key 42 | top 1.000 | take 0 | gain 1.000",
      "Drum Samples/hat.wav | key 46 | key 46 | top 1.000 | take 0 | gain 1.000",
      "Drum Samples/ride.wav | key 51 | key 51 | top 1.000 | take 0 | gain 1.000"},
     {}},
    {"InheritanceAcrossHeaders",
     {{"kit.sfz", R"(
<global> global_label=Kit volume=-6.0206
<master> amplitude=50
<group> group_label=Snare key=38 hivel=100 lovel=soft
<region> sample=snare.wav
<region> sample=rim.wav region_label=Rim key=37 hivel=127
<master>
<region> sample=kick.wav key=36
<global>
<region> sample=tom.wav key=45
)"}},
     {"snare.wav", "rim.wav", "kick.wav", "tom.wav"},
     // A new <master> ends the group before it; a new <global> ends the master and its groups.
     {"snare.wav | Snare (key 38) | key 38 | top 0.787 | take 0 | gain 0.250",
      "rim.wav | Rim (key 37) | key 37 | top 1.000 | take 0 | gain 0.250",
      "kick.wav | Kit (key 36) | key 36 | top 1.000 | take 0 | gain 0.500",
      "tom.wav | key 45 | key 45 | top 1.000 | take 0 | gain 1.000"},
     // A group's bad opcode reaches both its regions and is said once.
     {"kit.sfz:4: lovel=soft is not a velocity 0..127, passed over"}},
    {"KeyRanges",
     {{"kit.sfz", R"(
<region> sample=toms.wav lokey=45 hikey=48
<region> sample=bell.wav lokey=60 hikey=72 pitch_keycenter=64
<region> sample=high.wav lokey=70 hikey=80
<region> sample=low.wav lokey=0 hikey=34
<region> sample=anykey.wav
<region> sample=anykey.wav pitch_keycenter=49
)"}},
     {"toms.wav", "bell.wav", "high.wav", "low.wav", "anykey.wav"},
     // One sound per General MIDI drum key of a range; else one at its centre, else its low key.
     {"toms.wav | key 45 | key 45 | top 1.000 | take 0 | gain 1.000",
      "toms.wav | key 46 | key 46 | top 1.000 | take 0 | gain 1.000",
      "toms.wav | key 47 | key 47 | top 1.000 | take 0 | gain 1.000",
      "toms.wav | key 48 | key 48 | top 1.000 | take 0 | gain 1.000",
      "bell.wav | key 64 | key 64 | top 1.000 | take 0 | gain 1.000",
      "high.wav | key 70 | key 70 | top 1.000 | take 0 | gain 1.000",
      "low.wav | key 0 | key 0 | top 1.000 | take 0 | gain 1.000",
      // A region on every key is at a key only when the file names one.
      "anykey.wav |  | key - | top 1.000 | take 0 | gain 1.000",
      "anykey.wav | key 49 | key 49 | top 1.000 | take 0 | gain 1.000"},
     {}},
    {"RoundRobinsAndVelocityLayers",
     {{"kit.sfz", R"(
<group> key=38 seq_length=3 group_label=Snare
<region> sample=s1.wav seq_position=1
<region> sample=s2.wav seq_position=2
<region> sample=s3.wav seq_position=3
<group> key=36 hivel=63
<region> sample=k-soft-b.wav lorand=0.5 hirand=1
<region> sample=k-soft-a.wav lorand=0 hirand=0.5
<group> key=36 lovel=64
<region> sample=k-hard-c.wav lorand=0.66 hirand=1
<region> sample=k-hard-a.wav lorand=0 hirand=0.33
<region> sample=k-hard-b.wav lorand=0.33 hirand=0.66
)"}},
     {"s1.wav", "s2.wav", "s3.wav", "k-soft-a.wav", "k-soft-b.wav", "k-hard-a.wav",
      "k-hard-b.wav", "k-hard-c.wav"},
     // Random takes are numbered per key and velocity range in the order of their lorand.
     {"s1.wav | Snare (key 38) | key 38 | top 1.000 | take 0 | gain 1.000",
      "s2.wav | Snare (key 38) | key 38 | top 1.000 | take 1 | gain 1.000",
      "s3.wav | Snare (key 38) | key 38 | top 1.000 | take 2 | gain 1.000",
      "k-soft-b.wav | key 36 | key 36 | top 0.496 | take 1 | gain 1.000",
      "k-soft-a.wav | key 36 | key 36 | top 0.496 | take 0 | gain 1.000",
      "k-hard-c.wav | key 36 | key 36 | top 1.000 | take 2 | gain 1.000",
      "k-hard-a.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000",
      "k-hard-b.wav | key 36 | key 36 | top 1.000 | take 1 | gain 1.000"},
     {}},
    {"VolumeAndAmplitude",
     {{"kit.sfz", R"(
<region> sample=a.wav key=36 volume=6.0206
<region> sample=a.wav key=37 amplitude=25
<region> sample=a.wav key=38 volume=-12.0412 amplitude=50
)"}},
     {"a.wav"},
     {"a.wav | key 36 | key 36 | top 1.000 | take 0 | gain 2.000",
      "a.wav | key 37 | key 37 | top 1.000 | take 0 | gain 0.250",
      "a.wav | key 38 | key 38 | top 1.000 | take 0 | gain 0.125"},
     {}},
    {"PathsWithSpacesCommentsAndDefaultPath",
     {{"Kit/kit.sfz", R"(/* A kit
   written on Windows */
<control> default_path=Samples\Acoustic\ // where its samples are
<region>
  sample=Kick Drum\kick hard 1.WAV lovel=100 key=36 // the hardest
<region>sample=..\Acoustic\Snare  2.wav key=38<region> sample=../../outside.wav key=40
<control> default_path=Samples
<region> sample=ride.wav key=51
)"}},
     {"Kit/Samples/Acoustic/Kick Drum/kick hard 1.wav", "Kit/Samples/Acoustic/Snare  2.wav",
      "Kit/Samples/ride.wav", "outside.wav"},
     {"Kit/Samples/Acoustic/Kick Drum/kick hard 1.wav | key 36 | key 36 | top 1.000 | take 0 | "
      "gain 1.000",
      "Kit/Samples/Acoustic/Snare  2.wav | key 38 | key 38 | top 1.000 | take 0 | gain 1.000",
      "Kit/Samples/ride.wav | key 51 | key 51 | top 1.000 | take 0 | gain 1.000"},
     {"Kit/kit.sfz:6: sample Samples/Acoustic/../../outside.wav is not in the kit"}},
    {"IncludesAreNamedFromTheRootFolder",
     {{"Kit/kit.sfz", R"(#define $SNARE 38
<control> default_path=samples/
#include "parts/snare.sfz"
<group> key=36
#include "parts/kick.sfz"
#include "parts/kick.sfz"
)"},
      {"Kit/parts/snare.sfz", "<group> key=$SNARE\n#include \"parts/regions.sfz\"\n"},
      {"Kit/parts/regions.sfz", "<region> sample=snare.wav\n"},
      {"Kit/parts/kick.sfz", "<region> sample=kick.wav seq_position=$TAKE\n"}},
     {"Kit/samples/snare.wav", "Kit/samples/kick.wav"},
     {"Kit/samples/snare.wav | key 38 | key 38 | top 1.000 | take 0 | gain 1.000",
      "Kit/samples/kick.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000",
      "Kit/samples/kick.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000"},
     // A problem of a file included twice is said once.
     {"Kit/parts/kick.sfz:1: seq_position=$TAKE is not a position 1..100, passed over"}},
    {"ProblemsLeaveTheRestOfTheKit",
     {{"kit.sfz", R"(key=30
<region> sample=kick.wav key=36
<region> sample=Kick 9.wav key=36
<region> sample=snare.wav key=h2 volume=loud
<region> key=40
<region> sample=*sine key=41
<region> sample=kit.sfz key=42
<region> sample=tom.wav lokey=50 hikey=48
<region> sample=tom.wav key=c10
<region> sample=tom.wav key=45 lovel=90 hivel=20
<unknown> sample=tom.wav
<curve> curve_index=1 v000=0 v127=1
<effect> type=lofi
<midi> note=60
)"}},
     {"kick.wav", "snare.wav", "tom.wav"},
     {"kick.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000",
      "snare.wav |  | key - | top 1.000 | take 0 | gain 1.000",
      "tom.wav |  | key - | top 1.000 | take 0 | gain 1.000"},
     {"kit.sfz:1: opcodes before the first header, passed over",
      "kit.sfz:3: sample Kick 9.wav is not in the kit",
      "kit.sfz:4: key=h2 is not a key (0..127 or a note name such as c#4), passed over",
      "kit.sfz:4: volume=loud is not a number in its range, passed over",
      "kit.sfz:5: a region without a sample, passed over",
      "kit.sfz:7: sample kit.sfz is not a sound file",
      "kit.sfz:8: a region no key plays (lokey above hikey), passed over",
      "kit.sfz:9: key=c10 is not a key (0..127 or a note name such as c#4), passed over",
      "kit.sfz:10: a region no velocity plays (lovel above hivel), passed over",
      "kit.sfz:11: unknown header <unknown>, passed over"}},
    {"OffsetsOfTheControlHeader",
     {{"kit.sfz", "<control> octave_offset=1 note_offset=-2\n<region> sample=a.wav key=26\n"}},
     {"a.wav"},
     {"a.wav | key 36 | key 36 | top 1.000 | take 0 | gain 1.000"},
     {}},
};

// The instantiated suite is named Kits/SfzKit, which keeps it apart from the plain TEST(SfzKit,
// ...) tests below. Those run on testing::Test, and googletest wants a single fixture class per
// suite name.
class SfzKit : public testing::TestWithParam<SfzCase> {};

TEST_P(SfzKit, SoundsAndProblems) {
  const SfzCase& c = GetParam();
  const auto entries = KitEntries(c.texts, c.sounds);
  // The root is searched for among all entries, so IncludesAreNamedFromTheRootFolder also checks
  // that Kit/kit.sfz is preferred to the .sfz files in Kit/parts.
  const auto root = setstool::FindKitFile(entries);
  // This has to stop the test, since `*root` is used from here on.
  ASSERT_TRUE(root);
  std::string error;
  // Includes and sample paths are resolved from the root's folder, also inside an included file:
  // Kit/parts/snare.sfz names "parts/regions.sfz" and gets Kit/parts/regions.sfz, not
  // Kit/parts/parts/regions.sfz.
  const auto catalogue = setstool::ReadSfzKit(*root, ReaderOf(c.texts), entries, &error);
  ASSERT_TRUE(catalogue) << error;
  EXPECT_EQ(catalogue->format, "SFZ kit");
  EXPECT_EQ(catalogue->kitFile, *root);
  // Sounds come in the order of their regions, not of their takes: k-soft-b.wav is written first
  // with lorand=0.5 and stays first, yet is take 1, because k-soft-a.wav starts at 0. For
  // sequences the take is seq_position less one.
  EXPECT_EQ(Lines(*catalogue), c.lines);
  // A bad value costs the opcode and not always the region: snare.wav with key=h2 is still listed,
  // without a key, while a region with lokey=50 and hikey=48 is dropped.
  EXPECT_EQ(catalogue->problems, c.problems);
}

// The function gives the last part of the test's name, as in
// Kits/SfzKit.SoundsAndProblems/KeyRanges. googletest accepts letters, digits and underscores
// there and wants each name once, so a case's `name` must keep to that.
INSTANTIATE_TEST_SUITE_P(Kits, SfzKit, testing::ValuesIn(kSfzCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way a key is written, read in a region of its own.
TEST(SfzKit, KeysAsNumbersAndNoteNames) {
  // Octave n starts at 12 * (n + 1), so c4 is 60, c-1 is 0 and g9 is 120 + 7 = 127, the highest
  // key. A flat may cross into the octave below: cb2 is 36 - 1 = 35, the same key as B1. Letters
  // count in either case, and blanks around the value are dropped.
  const std::pair<const char*, int> cases[] = {
      {"36", 36}, {"c2", 36},  {"C2", 36},  {"c#2", 37}, {"db2", 37}, {"B1", 35},
      {"cb2", 35}, {"c4", 60}, {"a4", 69},  {"c-1", 0},  {"b-1", 11}, {"g9", 127},
      {"127", 127}, {"0", 0},  {" 38 ", 38},
  };
  for (const auto& [written, key] : cases) {
    // With no key range in the region, the sound takes its key from pitch_keycenter, so the note
    // names are checked through that opcode here and through key= in the loop below.
    const Texts texts = {{"kit.sfz", std::string("<region> sample=a.wav pitch_keycenter=") +
                                         written + "\n"}};
    std::string error;
    const auto catalogue =
        setstool::ReadSfzKit("kit.sfz", ReaderOf(texts), KitEntries(texts, {"a.wav"}), &error);
    ASSERT_TRUE(catalogue) << error;
    // Must end the test on a mismatch, since `sounds[0]` is read next.
    ASSERT_EQ(catalogue->sounds.size(), 1u) << written;
    EXPECT_EQ(catalogue->sounds[0].key, key) << written;
    EXPECT_TRUE(catalogue->problems.empty()) << written;
  }
  // Some are well formed but out of range: c10 would be 12 * 11 = 132 and c-2 would be -12. Others
  // are no note at all, such as h2, or lack a part, such as c# without an octave. $K has no
  // #define, so it stays as written and fails as a key.
  for (const char* written : {"128", "-1", "c10", "c-2", "h2", "c#", "c+4", "c2.5", "#2", "$K"}) {
    const Texts texts = {{"kit.sfz", std::string("<region> sample=a.wav key=") + written + "\n"}};
    std::string error;
    const auto catalogue =
        setstool::ReadSfzKit("kit.sfz", ReaderOf(texts), KitEntries(texts, {"a.wav"}), &error);
    // A bad key is a problem and not a refusal, so the kit must still be read.
    ASSERT_TRUE(catalogue) << error;
    ASSERT_EQ(catalogue->problems.size(), 1u) << written;
    // Just the shared part of the message is looked for, because the value quoted before it
    // differs from case to case.
    EXPECT_NE(catalogue->problems[0].find("is not a key"), std::string::npos) << written;
  }
}

// Errors of syntax and of includes end the reading with no catalogue, unlike a bad opcode value,
// which is noted and passed over.
TEST(SfzKit, RefusesWhatCannotBeParsed) {
  struct Case {
    Texts texts;
    std::string error;
  };
  // An error is placed at the file and line where it is met: the cycle is reported at b.sfz:3,
  // whose include closes it, and the chain gives the entry's spelling, kit.sfz, for "KIT.sfz". The
  // last text needs its explicit length of 14, 9 characters up to the line break and 5 after it,
  // since a plain literal would end at the zero byte and lose the faulty line. Control bytes
  // appear as ? in the message.
  const Case cases[] = {
      {{{"kit.sfz", "<region> sample=a.wav\n#include \"kit.sfz\"\n"}},
       "kit.sfz:2: #include \"kit.sfz\": the file includes itself"},
      {{{"kit.sfz", "#include \"a.sfz\"\n"},
        {"a.sfz", "<group>\n#include \"b.sfz\"\n"},
        {"b.sfz", "\n\n#include \"KIT.sfz\"\n"}},
       "b.sfz:3: #include \"KIT.sfz\": the includes go round in a cycle "
       "(kit.sfz -> a.sfz -> b.sfz -> kit.sfz)"},
      {{{"kit.sfz", "<region> sample=a.wav\n\n#include \"missing.sfz\"\n"}},
       "kit.sfz:3: #include \"missing.sfz\": the kit has no such file"},
      {{{"kit.sfz", "#include \"../up.sfz\"\n"}},
       "kit.sfz:1: #include \"../up.sfz\": the kit has no such file"},
      {{{"kit.sfz", "<region> sample=a.wav\nlovel 20\n"}},
       "kit.sfz:2: expected a header or an opcode (name=value), found \"lovel 20\""},
      {{{"kit.sfz", "<region sample=a.wav\n"}},
       "kit.sfz:1: a header is not closed: \"<region sample=a.wav\""},
      {{{"kit.sfz", "<>\n"}}, "kit.sfz:1: a header is not closed: \"<>\""},
      {{{"kit.sfz", "<region> sample=a.wav\n/* never\n closed\n"}},
       "kit.sfz:2: a /* comment is never closed"},
      {{{"kit.sfz", "#import \"a.sfz\"\n"}}, "kit.sfz:1: unknown directive #import"},
      {{{"kit.sfz", "#define KICK 36\n"}}, "kit.sfz:1: #define wants a $NAME and its value"},
      {{{"kit.sfz", "#define $KICK\n"}}, "kit.sfz:1: #define wants a $NAME and its value"},
      {{{"kit.sfz", "#include a.sfz\n"}}, "kit.sfz:1: #include wants a file name in quotes"},
      {{{"kit.sfz", "#include \"a.sfz\n\"\n"}}, "kit.sfz:1: #include wants a file name in quotes"},
      {{{"kit.sfz", "= 3\n"}},
       "kit.sfz:1: expected a header or an opcode (name=value), found \"= 3\""},
      {{{"kit.sfz", std::string("<region>\n\0\x1b[2J", 14)}},
       "kit.sfz:2: expected a header or an opcode (name=value), found \"??[2J\""},
  };
  for (const Case& c : cases) {
    std::string error;
    // EXPECT and not ASSERT, so that one wrong case does not hide those after it.
    EXPECT_FALSE(setstool::ReadSfzKit("kit.sfz", ReaderOf(c.texts),
                                      KitEntries(c.texts, {"a.wav"}), &error))
        << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// An include the kit holds but its source cannot read says why.
TEST(SfzKit, AnIncludeThatCannotBeReadSaysWhy) {
  const Texts texts = {{"kit.sfz", "#include \"big.sfz\"\n"}};
  std::string error;
  // big.sfz is listed as an entry but has no text, so the include is found and the read then
  // fails. Left out of the list, it would give "the kit has no such file" instead.
  EXPECT_FALSE(setstool::ReadSfzKit("kit.sfz", ReaderOf(texts),
                                    KitEntries(texts, {"big.sfz"}), &error));
  EXPECT_EQ(error, "kit.sfz:1: #include \"big.sfz\": cannot be read");
}

// Each file including the next one twice: 2^14 includes of a few bytes unless they are bounded.
TEST(SfzKit, IncludesThatMultiplyAreBounded) {
  // The chain is 14 files deep, below the limit of 16, so the count of includes is what has to
  // stop it. Unbounded, it would be 2 + 4 + ... + 2^14 = 32766 includes.
  Texts texts;
  texts["kit.sfz"] = "#include \"1.sfz\"\n#include \"1.sfz\"\n";
  for (int level = 1; level < 14; ++level) {
    const std::string next = std::to_string(level + 1) + ".sfz";
    texts[std::to_string(level) + ".sfz"] =
        "#include \"" + next + "\"\n#include \"" + next + "\"\n";
  }
  texts["14.sfz"] = "<region> sample=a.wav\n";
  std::string error;
  EXPECT_FALSE(setstool::ReadSfzKit("kit.sfz", ReaderOf(texts), KitEntries(texts, {"a.wav"}),
                                    &error));
  // The file and line before the colon are left open, so the check does not depend on which
  // include passes the limit.
  EXPECT_NE(error.find(": more than 1000 includes"), std::string::npos) << error;

  // The opposite shape: 40 includes in a single line of files, far below 1000, so the depth is
  // what has to stop it.
  Texts deep;
  for (int level = 0; level < 40; ++level) {
    deep[std::to_string(level) + ".sfz"] = "#include \"" + std::to_string(level + 1) + ".sfz\"\n";
  }
  deep["40.sfz"] = "<region> sample=a.wav\n";
  // `error` still holds the message of the first kit, so the check below passes only if this call
  // writes its own.
  EXPECT_FALSE(setstool::ReadSfzKit("0.sfz", ReaderOf(deep), KitEntries(deep, {"a.wav"}),
                                    &error));
  EXPECT_NE(error.find(": includes nested more than 16 deep"), std::string::npos) << error;
}

}  // namespace
