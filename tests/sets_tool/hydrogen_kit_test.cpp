// A Hydrogen kit's drumkit.xml in each of its layouts, with its gains, velocity ranges and
// missing samples, and what is refused. The kits are texts here, their entries a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_lines.h"
#include "kit_files.h"

namespace {

using kitlines::Entries;
using kitlines::Lines;

// One kit and what must be read from it: the XML text and the entry names go into ReadHydrogenKit,
// and the two lists at the end are compared with the catalogue that comes out. Sounds are written
// as lines of text, so one comparison covers the path, instrument, key, velocity top, take and
// gain.
struct HydrogenCase {
  const char* name;
  // Path of the kit file among the entries. Its folder is where sample paths start: with
  // Kit/drumkit.xml, the layer SAMPLES\ride 1.WAV must be found as Kit/samples/Ride 1.wav.
  const char* xmlEntry;
  std::string xml;
  // The paths the kit holds. The reader gets names and no sound data here, so a sample counts as
  // present when its path can be matched in this list.
  std::vector<std::string> entries;
  // Expected in the order the layers stand in the XML. A dash means the value is not known:
  // midiOutNote 200 gives no key, and an instrument with a bare filename and no layer has no
  // velocity top.
  std::vector<std::string> sounds;
  // Full messages, in document order, with the sample path spelled as the XML has it. An empty
  // list is checked too: factors that cannot be read, such as a volume of "loud", must not be
  // reported.
  std::vector<std::string> problems;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, the
// struct would be shown as a dump of its raw bytes.
void PrintTo(const HydrogenCase& c, std::ostream* out) { *out << c.name; }

// Must stay above kHydrogenCases, which copies it during start-up: within one source file such
// objects are initialised from top to bottom. The kit file is itself an entry, so that a layer
// naming drumkit.xml is reported as "not a sound file" and not as missing.
const std::vector<std::string> kHydrogenEntries = {
    "drumkit.xml",        "Kick-Soft.wav",       "Kick-Hard.wav",   "Snare.wav",
    "samples/Ride 1.wav", "samples/Ride 2.flac", "Tom.wav",         "ClosedHat.wav"};

// An expected gain is the product of every factor on the way to the layer. Kick-Soft.wav has
// volume 0.8 x gain 0.5 x layer gain 0.5 = 0.200. With components, Ride 1.wav has 0.5 for the
// kit-wide component x 1 x 2 for the instrument x 0.8 for its component x 1.5 for the layer =
// 1.200. A missing or unusable factor is 1, and one that is too large is held at 16, so 0.5 x
// 1e300 gives 8.000.
const HydrogenCase kHydrogenCases[] = {
    {"LayersInTheInstrument", "drumkit.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>Test Kit</name>
 <instrumentList>
  <instrument>
   <id>0</id><name>Kick</name><volume>0.8</volume><gain>0.5</gain><midiOutNote>36</midiOutNote>
   <layer><filename>Kick-Soft.wav</filename><min>0</min><max>0.5</max><gain>0.5</gain></layer>
   <layer><filename>Kick-Hard.wav</filename><min>0.5</min><max>1</max><gain>1</gain></layer>
  </instrument>
  <instrument>
   <id>1</id><name>Snare</name><midiOutNote>60</midiOutNote>
   <layer><filename>Snare.wav</filename></layer>
  </instrument>
 </instrumentList>
</drumkit_info>)",
     kHydrogenEntries,
     {"Kick-Soft.wav | Kick | key 36 | top 0.500 | take 0 | gain 0.200",
      "Kick-Hard.wav | Kick | key 36 | top 1.000 | take 0 | gain 0.400",
      // 60 is Hydrogen's note for "none chosen"; a layer without <max> reaches the top.
      "Snare.wav | Snare | key - | top 1.000 | take 0 | gain 1.000"},
     {}},
    {"Components", "drumkit.xml", R"(<drumkit_info>
 <componentList>
  <drumkitComponent><id>0</id><name>Main</name><volume>0.5</volume></drumkitComponent>
  <drumkitComponent><id>1</id><name>Room</name><volume>0.25</volume></drumkitComponent>
 </componentList>
 <instrumentList>
  <instrument>
   <name>Ride</name><volume>1</volume><gain>2</gain><midiOutNote>51</midiOutNote>
   <instrumentComponent>
    <component_id>0</component_id><gain>0.8</gain>
    <layer><filename>samples/Ride 1.wav</filename><min>0</min><max>0.7</max><gain>1.5</gain></layer>
   </instrumentComponent>
   <instrumentComponent>
    <component_id>1</component_id>
    <layer><filename>samples/Ride 2.flac</filename><max>1.0</max></layer>
   </instrumentComponent>
  </instrument>
  <instrument>
   <name>Tom</name>
   <instrumentComponent><name>Main</name><gain>0.5</gain>
    <layer><filename>Tom.wav</filename><max>0.9</max></layer>
   </instrumentComponent>
  </instrument>
 </instrumentList>
</drumkit_info>)",
     kHydrogenEntries,
     {"samples/Ride 1.wav | Ride | key 51 | top 0.700 | take 0 | gain 1.200",
      "samples/Ride 2.flac | Ride | key 51 | top 1.000 | take 0 | gain 0.500",
      // Components named in place (no <component_id>) have no kit-wide volume.
      "Tom.wav | Tom | key - | top 0.900 | take 0 | gain 0.500"},
     {}},
    {"OneFileNamedByTheInstrument", "drumkit.xml", R"(<drumkit_info><instrumentList>
  <instrument><name>Closed Hat</name><volume>0.5</volume><filename>ClosedHat.wav</filename></instrument>
 </instrumentList></drumkit_info>)",
     kHydrogenEntries,
     {"ClosedHat.wav | Closed Hat | key - | top - | take 0 | gain 0.500"},
     {}},
    {"SamplesBesideAKitFileInAFolderAnyCaseAndSeparator", "Kit/drumkit.xml",
     R"(<drumkit_info><instrumentList>
  <instrument><name>Ride</name>
   <layer><filename>SAMPLES\ride 1.WAV</filename></layer>
   <layer><filename>/home/someone/kits/Ride 2.flac</filename></layer>
   <layer><filename>C:\Kits\Old\samples\Ride 3.flac</filename></layer>
  </instrument>
 </instrumentList></drumkit_info>)",
     {"Kit/drumkit.xml", "Kit/samples/Ride 1.wav", "Kit/Ride 2.flac"},
     // An absolute path is looked for by its name beside the kit file.
     {"Kit/samples/Ride 1.wav | Ride | key - | top 1.000 | take 0 | gain 1.000",
      "Kit/Ride 2.flac | Ride | key - | top 1.000 | take 0 | gain 1.000"},
     {"Kit/drumkit.xml: instrument \"Ride\": sample C:\\Kits\\Old\\samples\\Ride 3.flac is not "
      "in the kit"}},
    {"MissingSamplesAreProblemsTheRestIsUsed", "drumkit.xml", R"(<drumkit_info><instrumentList>
  <instrument><name>Kick</name>
   <layer><filename>Kick-Soft.wav</filename><max>0.4</max></layer>
   <layer><filename>Kick-4.wav</filename><max>0.8</max></layer>
   <layer><filename>../Kick-Hard.wav</filename></layer>
   <layer><filename></filename></layer>
   <layer><filename>drumkit.xml</filename></layer>
  </instrument>
 </instrumentList></drumkit_info>)",
     kHydrogenEntries,
     {"Kick-Soft.wav | Kick | key - | top 0.400 | take 0 | gain 1.000"},
     {"drumkit.xml: instrument \"Kick\": sample Kick-4.wav is not in the kit",
      "drumkit.xml: instrument \"Kick\": sample ../Kick-Hard.wav is not in the kit",
      "drumkit.xml: instrument \"Kick\": a layer names no sample",
      "drumkit.xml: instrument \"Kick\": sample drumkit.xml is not a sound file"}},
    {"UnusableFactorsCountAsOne", "drumkit.xml", R"(<drumkit_info><instrumentList>
  <instrument><name>Snare</name><volume>loud</volume><gain>-2</gain><midiOutNote>200</midiOutNote>
   <layer><filename>Snare.wav</filename><max>0,5</max><gain>nan</gain></layer>
  </instrument>
  <instrument><name>Tom
 Low</name><volume>0.5</volume><gain>1e300</gain><layer><filename>Tom.wav</filename></layer>
  </instrument>
 </instrumentList></drumkit_info>)",
     kHydrogenEntries,
     // "0,5" as some old kits wrote it.
     // A line break in a name becomes a space; factors past Hydrogen's own are held at 16.
     {"Snare.wav | Snare | key - | top 0.500 | take 0 | gain 1.000",
      "Tom.wav | Tom  Low | key - | top 1.000 | take 0 | gain 8.000"},
     {}},
    {"EntitiesAreNeverExpanded", "drumkit.xml", R"(<?xml version="1.0"?>
<!DOCTYPE drumkit_info [
 <!ENTITY a "Snare.wav">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
 <!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">
 <!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">
 <!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">
 <!ENTITY outside SYSTEM "file:///etc/hostname">
]>
<drumkit_info><instrumentList>
  <instrument><name>&i;</name><layer><filename>&a;</filename></layer></instrument>
  <instrument><name>&outside;</name><layer><filename>&outside;</filename></layer></instrument>
  <instrument><name>Tom &amp; &#x54;om</name><layer><filename>T&#111;m.wav</filename></layer></instrument>
 </instrumentList></drumkit_info>)",
     kHydrogenEntries,
     // Only XML's own entities and character references are replaced.
     {"Tom.wav | Tom & Tom | key - | top 1.000 | take 0 | gain 1.000"},
     {"drumkit.xml: instrument \"&i;\": sample &a; is not in the kit",
      "drumkit.xml: instrument \"&outside;\": sample &outside; is not in the kit"}},
};

// Holds no state: it only ties the parameter type to the suite, and each case runs as a test of
// its own.
class HydrogenKit : public testing::TestWithParam<HydrogenCase> {};

TEST_P(HydrogenKit, SoundsAndProblems) {
  const HydrogenCase& c = GetParam();
  std::string error;
  const auto catalogue = setstool::ReadHydrogenKit(c.xmlEntry, c.xml, Entries(c.entries), &error);
  // Stops this case before the catalogue is dereferenced below, and shows the reader's message as
  // the reason.
  ASSERT_TRUE(catalogue) << error;
  EXPECT_EQ(catalogue->format, "Hydrogen kit");
  // The path comes back as it was given, folder included, such as Kit/drumkit.xml.
  EXPECT_EQ(catalogue->kitFile, c.xmlEntry);
  // Compares the order as well as the contents, so a layer that is lost, doubled or moved fails
  // here.
  EXPECT_EQ(Lines(*catalogue), c.sounds);
  EXPECT_EQ(catalogue->problems, c.problems);
}

// The case names become test names, so they must be unique and made of letters and digits. A
// filter can then pick one, as in Layouts/HydrogenKit.SoundsAndProblems/Components.
INSTANTIATE_TEST_SUITE_P(Layouts, HydrogenKit, testing::ValuesIn(kHydrogenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the whole kit is refused, unlike a missing sample, which leaves the other sounds usable. As
// a plain TEST it runs under HydrogenKit, without the Layouts prefix of the parameterised cases.
TEST(HydrogenKit, RefusesWhatIsNotAWellFormedDrumKit) {
  struct Case {
    std::string xml;
    // The complete message, position included, so a change of wording or of the way columns are
    // counted shows up here.
    std::string error;
  };
  // Lines and columns count from 1. In the first text the third line has two spaces and a tag of
  // 12 characters, then "</" in columns 15 and 16, so column 17 is the start of the misspelt
  // closing name. The third text is 14 + 16 = 30 characters long, and its error is placed at the
  // last one. The final two texts are well-formed and fail on their content: <song> is refused
  // although it holds an instrumentList.
  const Case cases[] = {
      {"<drumkit_info>\n <instrumentList>\n  <instrument></instrumnt>\n",
       "drumkit.xml: not well-formed XML at line 3, column 17: Start-end tags mismatch"},
      {"<drumkit_info>\n<name a=\"x>y</name></drumkit_info>",
       "drumkit.xml: not well-formed XML at line 2, column 10: Error parsing element attribute"},
      {"<drumkit_info><instrumentList>",
       "drumkit.xml: not well-formed XML at line 1, column 30: Start-end tags mismatch"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE x [ <!ENTITY a \"b\">\n<drumkit_info/>",
       "drumkit.xml: not well-formed XML at line 3, column 1: Error parsing document type "
       "declaration"},
      {"", "drumkit.xml: not well-formed XML at line 1, column 1: No document element found"},
      {"<song><instrumentList/></song>",
       "drumkit.xml: not a Hydrogen drum kit (its top element is <song>, not <drumkit_info>)"},
      {"<drumkit_info><name>x</name></drumkit_info>",
       "drumkit.xml: not a Hydrogen drum kit (it has no <instrumentList>)"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the one before cannot satisfy the comparison.
    std::string error;
    // EXPECT and not ASSERT, so the remaining texts are still tried after a failure. The XML is
    // printed because these cases have no names.
    EXPECT_FALSE(setstool::ReadHydrogenKit("drumkit.xml", c.xml, Entries(kHydrogenEntries), &error))
        << c.xml;
    EXPECT_EQ(error, c.error) << c.xml;
  }
}

}  // namespace
