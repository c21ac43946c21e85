// Which file of a kit is its kit file, how a kit file's sample path finds its entry, and the
// catalogue of a kit that has no kit file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue_lines.h"
#include "kit_files.h"

namespace {

using kitlines::Entries;
using kitlines::Lines;

TEST(FindKitFile, ADrumkitXmlAtTheTopElseTheShallowestSfz) {
  struct Case {
    std::vector<std::string> entries;
    // Spelled as in the entries, even where the match ignores case: DrumKit.XML comes back
    // unchanged. No value means the kit has no kit file; a folder called sfz or a name ending in
    // .sfz.txt does not count.
    std::optional<std::string> kitFile;
  };
  const Case cases[] = {
      {{"Kick.wav", "b.sfz", "drumkit.xml"}, "drumkit.xml"},
      {{"DrumKit.XML", "a.sfz"}, "DrumKit.XML"},
      // A drumkit.xml further down is some other kit's.
      {{"Other/drumkit.xml", "Kit/kit.sfz"}, "Kit/kit.sfz"},
      {{"z/deep/a.sfz", "top.SFZ", "a/b.sfz"}, "top.SFZ"},
      {{"z/deep/a.sfz", "b/kit.sfz", "a/kit.sfz"}, "a/kit.sfz"},
      {{"Kick.wav", "readme.txt", "sfz/Kick.wav", "notes.sfz.txt"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setstool::FindKitFile(Entries(c.entries)), c.kitFile)
        << testing::PrintToString(c.entries);
  }
}

TEST(FindSampleEntry, RelativeToTheFolderAnySeparatorExactFirstThenAnyCase) {
  // Two entries differ only in case, so an exact match has to be tried before a loose one;
  // SAMPLES/KICK 1.WAV fits neither exactly and gets the first. There is a top.wav both in Kit and
  // at the root, so resolving against the wrong folder would return the wrong entry instead of
  // nothing.
  const auto entries = Entries({"Kit/Samples/Kick 1.wav", "Kit/Samples/kick 1.wav",
                                "Kit/Samples/Snare.wav", "Kit/top.wav", "top.wav"});
  struct Case {
    const char* folder;
    const char* relative;
    std::optional<std::string> entry;
  };
  // Dot segments are resolved against the folder: from Kit, ../top.wav is the root's top.wav,
  // while ../../top.wav climbs past the root and finds nothing rather than stopping there.
  const Case cases[] = {
      {"Kit", "Samples/Kick 1.wav", "Kit/Samples/Kick 1.wav"},
      {"Kit", "Samples/kick 1.wav", "Kit/Samples/kick 1.wav"},
      {"Kit", "SAMPLES/KICK 1.WAV", "Kit/Samples/Kick 1.wav"},
      {"Kit", "samples\\snare.wav", "Kit/Samples/Snare.wav"},
      {"Kit", "./Samples//./Snare.wav", "Kit/Samples/Snare.wav"},
      {"Kit", "Samples/../top.wav", "Kit/top.wav"},
      {"Kit", "../top.wav", "top.wav"},
      {"", "top.wav", "top.wav"},
      {"", "Kit\\Samples\\Snare.wav", "Kit/Samples/Snare.wav"},
      {"Kit/Samples", "Snare.wav", "Kit/Samples/Snare.wav"},
      // Out of the kit, absolute, or no file at all.
      {"Kit", "../../top.wav", std::nullopt},
      {"", "../Kit/top.wav", std::nullopt},
      {"Kit", "/Kit/top.wav", std::nullopt},
      {"Kit", "\\top.wav", std::nullopt},
      {"Kit", "C:\\Kit\\top.wav", std::nullopt},
      {"Kit", "Samples", std::nullopt},
      {"Kit", "", std::nullopt},
      {"Kit", ".", std::nullopt},
      {"Kit", "Samples/Tom.wav", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setstool::FindSampleEntry(c.folder, c.relative, entries), c.entry)
        << c.folder << " + " << c.relative;
  }
}

TEST(ReadPlainKit, EverySoundEntryAndNothingKnownOfIt) {
  // Only names are given, so the two sounds are told from the text and the picture by their names.
  const auto catalogue =
      setstool::ReadPlainKit(Entries({"Kick.wav", "readme.txt", "Toms/Tom 1.flac", "kit.png"}));
  EXPECT_EQ(catalogue.format, "folder of sounds");
  EXPECT_EQ(catalogue.kitFile, "");
  // The empty field between the bars is the unknown instrument name. Gain 1.000 leaves the level
  // as it is.
  EXPECT_EQ(Lines(catalogue),
            (std::vector<std::string>{"Kick.wav |  | key - | top - | take 0 | gain 1.000",
                                      "Toms/Tom 1.flac |  | key - | top - | take 0 | gain 1.000"}));
  EXPECT_TRUE(catalogue.problems.empty());
}

}  // namespace
