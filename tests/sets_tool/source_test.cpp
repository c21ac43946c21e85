// A kit's source on archives and folders made here: libarchive's writer makes each form the
// import reads (zip, tar.gz as .h2drumkit, GNU tar, tar.xz, tar.zst, 7z; names outside ASCII
// among them) and archives built to harm (members that climb out, links, a fifo, bombs, a
// truncated file). The same on Linux and on Windows.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <locale.h>
#endif

#include "archive_fixture.h"
#include "fixtures.h"
#include "source.h"
#ifdef _WIN32
#include "text/utf16_win32.h"
#endif

namespace {

using namespace setsfixtures;
using setstool::KitSource;

// Bytes that stand for a sound: the source never looks inside.
std::string Sound(const std::string& seed, std::size_t bytes = 5000) {
  // The seed sits near the start so that two sounds differ early, and a fetch that mixed up
  // members would show when the bytes are compared.
  std::string data = "RIFF" + seed;
  // The filler is the low byte of a product, so it is the same on each run: i = 1 gives 7919 >> 3
  // = 989, kept as 221. It repeats after 2048 bytes. A seed already longer than the wanted size
  // gets no filler and is not cut.
  for (std::size_t i = 0; data.size() < bytes; ++i) data += static_cast<char>((i * 7919) >> 3);
  return data;
}

// Folds the entries into a map from path to kind, so a test does not depend on their order. Two
// entries with the same path would fall into one here and go unnoticed.
std::map<std::string, std::string> EntryPaths(const KitSource& source) {
  std::map<std::string, std::string> kinds;
  for (const auto& e : source.Entries()) kinds[e.path] = e.sound ? "sound" : "text";
  return kinds;
}

// Every file below a folder, with its bytes.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : Entries(folder)) {
    const std::string path = folder + "/" + name;
    // Whatever is not a file is walked as a folder, so an empty folder leaves no trace in the
    // result. Keys are full paths, which lets two snapshots of the same folder be compared
    // directly.
    if (IsFile(path)) {
      files[path] = ReadFile(path);
    } else {
      for (const auto& [below, bytes] : Tree(path)) files[below] = bytes;
    }
  }
  return files;
}

// A downloaded kit: one folder, with macOS's metadata beside it and files that are not the kit's.
const std::vector<Member> kKit = {
    {"Studio Kit/", "", Member::kFolder},
    {"Studio Kit/drumkit.xml", "<drumkit_info><name>Studio</name></drumkit_info>"},
    {"Studio Kit/Kick/Kick Hard.wav", Sound("kick")},
    {"Studio Kit/Snare/snare_01.FLAC", Sound("snare")},
    {"Studio Kit/Caisse claire \u00e9t\u00e9.wav", Sound("caisse")},
    {"Studio Kit/.DS_Store", "junk"},
    {"Studio Kit/cover.png", "PNG"},
    {"Studio Kit/Thumbs.db", "junk"},
    {"__MACOSX/Studio Kit/._drumkit.xml", "junk"},
    {"__MACOSX/Studio Kit/Kick/._Kick Hard.wav", "junk"},
};

struct FormCase {
  Form form;
  // Each name must come out as "Studio Kit" once its archive suffix is cut, since the test expects
  // the same kit name for all forms.
  const char* file;
};

class SourceForms : public testing::TestWithParam<FormCase> {};

TEST_P(SourceForms, ListsTheKitReadsItsTextAndFetchesTheChosenSounds) {
  TempFolder temp;
  const std::string archive = temp.path() + "/" + GetParam().file;
  WriteArchive(archive, GetParam().form, kKit);
  std::string error;
  auto source = KitSource::Open(archive, &error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->KitName(), "Studio Kit");
  // The paths have lost the "Studio Kit/" folder that the kit's files share. The __MACOSX members
  // lie outside that folder, yet they must not stop it from being taken as the kit's root.
  const std::map<std::string, std::string> expected = {{"Caisse claire \u00e9t\u00e9.wav", "sound"},
                                                       {"Kick/Kick Hard.wav", "sound"},
                                                       {"Snare/snare_01.FLAC", "sound"},
                                                       {"drumkit.xml", "text"}};
  EXPECT_EQ(EntryPaths(*source), expected);
  // Metadata and pictures are left out silently: a skipped member is not a problem to tell the
  // user.
  EXPECT_EQ(source->Problems(), std::vector<std::string>{});
  // For messages the entry gets back the folder that was stripped from its path, so the user can
  // find the member in the archive.
  EXPECT_EQ(source->Shown("drumkit.xml"), archive + ": Studio Kit/drumkit.xml");

  const auto text = source->ReadText("drumkit.xml", &error);
  ASSERT_TRUE(text) << error;
  // Members are picked by their position in kKit, here 1 for drumkit.xml, so a member inserted
  // ahead of these shifts the expected bytes.
  EXPECT_EQ(*text, kKit[1].data);
  // A listed entry is not enough: asking for a sound as text must fail.
  EXPECT_FALSE(source->ReadText("Kick/Kick Hard.wav", &error));

  const std::string scratch = temp.path() + "/scratch/";
  MakeFolder(scratch);
  const auto files = source->Fetch(
      {"Kick/Kick Hard.wav", "Snare/snare_01.FLAC", "Caisse claire \u00e9t\u00e9.wav"}, scratch,
      &error);
  ASSERT_TRUE(files) << error;
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ(ReadFile(files->at("Kick/Kick Hard.wav")), kKit[2].data);
  EXPECT_EQ(ReadFile(files->at("Snare/snare_01.FLAC")), kKit[3].data);
  EXPECT_EQ(ReadFile(files->at("Caisse claire \u00e9t\u00e9.wav")), kKit[4].data);
  // Fetched files may have names of the source's choosing, so just their place is checked. The
  // closing slash of scratch keeps a sibling such as "scratch2" from passing.
  for (const auto& [entry, path] : *files) EXPECT_EQ(path.rfind(scratch, 0), 0u) << path;
  // Three files asked for, three written: drumkit.xml and the other members were not unpacked
  // along the way.
  EXPECT_EQ(Entries(scratch).size(), 3u);
  // A path that is not an entry fails the fetch instead of being left out of the result.
  EXPECT_FALSE(source->Fetch({"Kick/missing.wav"}, scratch, &error));
}

INSTANTIATE_TEST_SUITE_P(Forms, SourceForms,
                         testing::Values(FormCase{Form::kZip, "Studio Kit.zip"},
                                         FormCase{Form::kTarGz, "Studio Kit.h2drumkit"},
                                         FormCase{Form::kGnuTarGz, "Studio Kit.tgz"},
                                         FormCase{Form::kTarXz, "Studio Kit.tar.xz"},
                                         FormCase{Form::kTarZst, "Studio Kit.tar.zst"},
                                         FormCase{Form::k7z, "Studio Kit.7z"}));

// Members that must never become entries nor be written anywhere, each told once.
struct RefusedCase {
  Form form;
  std::vector<Member> bad;
  // Listed in archive order, because Problems() is compared as a vector. Names are told with
  // forward slashes: the member "..\evil.wav" is expected as "../evil.wav".
  std::vector<std::string> told;  // after "ARCHIVE: "
};

class SourceRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(SourceRefuses, MembersThatClimbOutOrLinkAndTellsEachOnce) {
  TempFolder temp;
  // The archive lies one folder down, and scratch will lie two down, so that "../../evil.wav"
  // written from scratch would land in temp.path() itself, where Tree sees it.
  const std::string archive = temp.path() + "/in/kit.archive";
  MakeFolder(temp.path() + "/in");
  // The good sound comes first, so the hard link to good.wav has a real target and is refused for
  // being a link, not for pointing at nothing.
  std::vector<Member> members = {{"good.wav", Sound("good")}};
  members.insert(members.end(), GetParam().bad.begin(), GetParam().bad.end());
  members.push_back(GetParam().bad.front());  // the same member twice is told once
  WriteArchive(archive, GetParam().form, members);
  // Taken after the archive is written and before it is opened, so the later comparison also shows
  // that the archive itself was left as it was.
  const auto before = Tree(temp.path());

  std::string error;
  auto source = KitSource::Open(archive, &error);
  ASSERT_TRUE(source) << error;
  std::vector<std::string> told;
  for (const std::string& line : GetParam().told) told.push_back(archive + ": " + line);
  EXPECT_EQ(source->Problems(), told);
  EXPECT_EQ(EntryPaths(*source), (std::map<std::string, std::string>{{"good.wav", "sound"}}));

  const std::string scratch = temp.path() + "/in/scratch/";
  MakeFolder(scratch);
  const auto files = source->Fetch({"good.wav"}, scratch, &error);
  ASSERT_TRUE(files) << error;
  auto after = Tree(temp.path());
  // The fetched sound is the one file allowed to be new. Its path must be spelled as Tree spells
  // it, or nothing is erased and the comparison fails.
  after.erase(files->at("good.wav"));
  EXPECT_EQ(after, before);
}

const std::string kClimbs = ": refused: climbs out of the archive";
INSTANTIATE_TEST_SUITE_P(
    Archives, SourceRefuses,
    testing::Values(RefusedCase{Form::kZip,
                                {{"../evil.wav", Sound("e")},
                                 {"sub/../../evil.wav", Sound("e")},
                                 {"/tmp/evil.wav", Sound("e")},
                                 {"C:/evil.wav", Sound("e")},
                                 {"link.wav", "", Member::kSymlink, "../../evil.wav"}},
                                {"../evil.wav" + kClimbs, "sub/../../evil.wav" + kClimbs,
                                 "/tmp/evil.wav" + kClimbs, "C:/evil.wav" + kClimbs,
                                 "link.wav: refused: a symbolic link, which is never followed"}},
                    RefusedCase{Form::kTarGz,
                                {{"../../evil.wav", Sound("e")},
                                 {"..\\evil.wav", Sound("e")},
                                 {"hard.wav", "", Member::kHardlink, "good.wav"},
                                 {"link.wav", "", Member::kSymlink, "/etc/passwd"},
                                 {"fifo.wav", "", Member::kFifo}},
                                {"../../evil.wav" + kClimbs, "../evil.wav" + kClimbs,
                                 "hard.wav: refused: a hard link, which is never followed",
                                 "link.wav: refused: a symbolic link, which is never followed",
                                 "fifo.wav: refused: a device, a pipe or a socket, not a file"}}));

// A tar header alone that says its member holds 5 GiB.
std::string HugeTarHeader() {
  // The block starts as zeros, so each short field written below is already ended by a NUL.
  std::string header(512, '\0');
  const auto put = [&](std::size_t at, const std::string& text) {
    // Replaces as many bytes as the text has, so the header keeps its 512 bytes and later offsets
    // stay true.
    header.replace(at, text.size(), text);
  };
  put(0, "huge.wav");
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  // The digit 5 followed by ten octal zeros is 5 x 8^10 = 5 x 2^30 = 5368709120 bytes, above the
  // 4294967296 of 4 GiB.
  put(124, "50000000000");  // 5 GiB in octal
  put(136, "00000000000");
  // A tar checksum is taken with its own field read as eight spaces, so they must be in place
  // before the sum.
  put(148, "        ");
  put(156, "0");
  put(257, "ustar");
  put(263, "00");
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  char checksum[8];
  // Six octal digits always suffice: 512 bytes of 255 add up to 130560, which is 377000 in octal.
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  put(148, std::string(checksum, 6) + '\0' + ' ');
  // Two zero blocks, a tar's end mark, stand where the claimed data would begin, so the file is
  // 1536 bytes long and the size is a mere claim.
  return header + std::string(1024, '\0');
}

// Archives that fail the whole Open or Fetch, with one line naming the archive and the member.
enum class Fails { kOpen, kFetch, kEither };
struct FailCase {
  const char* name;
  // Gets the full path of the archive to write. It may write nothing, as the case of a missing
  // archive does.
  std::function<void(const std::string&)> make;
  Fails fails;          // Open, or Fetch (the fault shows when the sound is streamed)
  // Looked for anywhere in the error, so the start of a message is enough. One that begins with ":
  // " shares that colon with the one after the archive's name.
  const char* message;  // in the line after "ARCHIVE: "
};

class SourceFails : public testing::TestWithParam<FailCase> {};

TEST_P(SourceFails, WithOneLine) {
  TempFolder temp;
  const std::string archive = temp.path() + "/" + GetParam().name;
  GetParam().make(archive);
  std::string error;
  auto source = KitSource::Open(archive, &error);
  if (source) {
    // A kEither case passes this check and the one in the other branch, since a cut may show at
    // either step. The error read at the end comes from whichever call failed.
    ASSERT_NE(GetParam().fails, Fails::kOpen) << "opened";
    std::set<std::string> all;
    // All entries are asked for, so the faulty member is streamed whichever it is.
    for (const auto& entry : source->Entries()) all.insert(entry.path);
    MakeFolder(temp.path() + "/scratch");
    EXPECT_FALSE(source->Fetch(all, temp.path() + "/scratch/", &error));
  } else {
    EXPECT_NE(GetParam().fails, Fails::kFetch) << error;
  }
  EXPECT_EQ(error.rfind(archive + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

std::string Cut(const std::string& path) {
  std::string bytes = ReadFile(path);
  // Half the file is gone, and with it what a format keeps at its end: a zip loses its central
  // directory, a gzip stream its closing checksum and size.
  bytes.resize(bytes.size() / 2);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, SourceFails,
    testing::Values(
        FailCase{"bomb.tar.zst",
                 [](const std::string& path) {
                   // 8 << 20 is 8388608 zero bytes, so the limit of 1000 is passed when they pack
                   // into fewer than 8389. Open succeeds here because the member is a sound, which
                   // is expanded when fetched.
                   WriteArchive(path, Form::kTarZst,
                                {{"bomb.wav", std::string(std::size_t{8} << 20, '\0')}});
                 },
                 Fails::kFetch,
                 "bomb.wav: refused: expands more than 1000 times the archive's compressed "
                 "bytes, as an archive bomb does"},
        FailCase{"text-bomb.tar.xz",
                 [](const std::string& path) {
                   // A text fails sooner than a sound, at Open. 900000 equal bytes pass the limit
                   // when they pack into fewer than 900.
                   WriteArchive(path, Form::kTarXz, {{"kit.sfz", std::string(900000, ' ')}});
                 },
                 Fails::kOpen, "kit.sfz: refused: expands more than 1000 times"},
        FailCase{"huge.tar", [](const std::string& path) { WriteFile(path, HugeTarHeader()); },
                 Fails::kOpen,
                 "huge.wav: refused: says it expands past 4 GiB, as an archive bomb does"},
        FailCase{"cut.tar.gz",
                 [](const std::string& path) {
                   WriteArchive(path, Form::kTarGz,
                                {{"a.wav", Sound("a", 200000)}, {"b.wav", Sound("b", 200000)}});
                   WriteFile(path, Cut(path));
                 },
                 Fails::kEither, "damaged or truncated: "},
        FailCase{"cut.zip",
                 [](const std::string& path) {
                   WriteArchive(path, Form::kZip,
                                {{"a.wav", Sound("a", 200000)}, {"b.wav", Sound("b", 200000)}});
                   WriteFile(path, Cut(path));
                 },
                 Fails::kEither, "damaged or truncated: "},
        FailCase{"sound.wav", [](const std::string& path) { WriteFile(path, Sound("x")); },
                 Fails::kOpen, ": not an archive this tool reads ("},
        FailCase{"nothing.zip", [](const std::string&) {}, Fails::kOpen,
                 ": no such folder or archive"}));

TEST(SourceFolder, ListsItsSubFoldersWithoutMetadataAndReadsInPlace) {
  TempFolder temp;
  const std::string kit = temp.path() + "/Downloads/My Kit";
  const std::map<std::string, std::string> files = {
      {"/Kit/kicks/kick.wav", Sound("k")},
      {"/Kit/kicks/._kick.wav", "junk"},
      {"/Kit/snares/Snare.WAV", Sound("s")},
      {"/Kit/kit.sfz", "<region> sample=kicks/kick.wav"},
      {"/Kit/big.txt", std::string(std::size_t{1} << 20, 'x')},
      {"/Kit/photo.jpg", "JPEG"},
      {"/Kit/.DS_Store", "junk"},
      {"/__MACOSX/Kit/._kit.sfz", "junk"},
      {"/Thumbs.db", "junk"},
  };
  for (const auto& [name, bytes] : files) {
    // Cuts the path at its last slash, so "/Kit/kicks/kick.wav" needs "/Kit/kicks". This counts on
    // MakeFolder making missing parents and accepting a folder that is already there.
    MakeFolder((kit + name).substr(0, (kit + name).find_last_of('/')));
    WriteFile(kit + name, bytes);
  }
  std::string error;
  // Opened with a closing slash, which must not show up in the kit's name or as a double slash in
  // the paths checked below.
  auto source = KitSource::Open(kit + "/", &error);
  ASSERT_TRUE(source) << error;
  // The name is that of the folder opened, although the entries are listed from the inner "Kit"
  // folder.
  EXPECT_EQ(source->KitName(), "My Kit");
  const std::map<std::string, std::string> expected = {
      {"kicks/kick.wav", "sound"}, {"kit.sfz", "text"}, {"snares/Snare.WAV", "sound"}};
  EXPECT_EQ(EntryPaths(*source), expected);
  EXPECT_EQ(source->Shown("kit.sfz"), kit + "/Kit/kit.sfz");
  const auto text = source->ReadText("kit.sfz", &error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(*text, files.at("/Kit/kit.sfz"));
  const auto fetched = source->Fetch({"kicks/kick.wav"}, temp.path() + "/unused/", &error);
  ASSERT_TRUE(fetched) << error;
  // A folder's sounds are not copied: the path handed back is the user's own file, so a caller
  // must not delete or change it as if it were scratch.
  EXPECT_EQ(fetched->at("kicks/kick.wav"), kit + "/Kit/kicks/kick.wav");
  // The picture exists on disk but is not an entry, and fetching goes by the entries.
  EXPECT_FALSE(source->Fetch({"photo.jpg"}, temp.path() + "/unused/", &error));
}

TEST(SourceNames, KitNameAndSoundNames) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Studio Kit.tar.gz", "Studio Kit"},
      {"dir/Rock.h2drumkit", "Rock"},
      {"a.b.zip", "a.b"},
      {"Kit.TGZ", "Kit"},
      {"kit.tar.zst", "kit"},
      {"kit.tar.xz", "kit"},
      {"kit.txz", "kit"},
      {"kit.7z", "kit"},
      {"kit.tar", "kit"},
      {"kit.tar.bz2", "kit"},
      {"Kit Folder/", "Kit Folder"},
      {"v1.2 Kit", "v1.2 Kit"}};
  for (const auto& [path, name] : names) {
    TempFolder temp;
    // Each name is made as an empty folder, even those that look like archives. It still opens,
    // and its archive suffix is cut all the same, while the ".2 Kit" of "v1.2 Kit" is no such
    // suffix and stays.
    MakeFolder(temp.path() + "/" + path);
    std::string error;
    auto source = KitSource::Open(temp.path() + "/" + path, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->KitName(), name) << path;
  }
  for (const char* sound : {"a.wav", "a.WAVE", "a.flac", "a.aif", "a.AIFF", "a.aifc", "a.ogg",
                            "a.oga", "a.opus", "a.mp3", "a.w64", "a.caf", "a.rf64"}) {
    EXPECT_TRUE(setstool::IsSoundName(sound)) << sound;
  }
  // The last suffix of the file name decides: "a.wav.txt" ends in another one, "wav" has no dot,
  // and in "wav/readme" the word is just a folder.
  for (const char* other : {"a.wav.txt", "wav", "a.xml", "a.sfz", "a.png", "wav/readme"}) {
    EXPECT_FALSE(setstool::IsSoundName(other)) << other;
  }
}

}  // namespace
