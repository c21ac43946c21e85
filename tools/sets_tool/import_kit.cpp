#include "import_kit.h"

#include <cctype>
#include <set>

#include "classify.h"
#include "fs/files.h"
#include "kit_files.h"
#include "kit_pads.h"
#include "measure.h"

namespace setstool {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
    if (std::tolower(c) != suffix[i]) return false;
  }
  return true;
}

// The kit's sounds on disk, streamed out of an archive at most once each: every fetch goes into a
// folder of its own inside the scratch folder.
class Fetched {
 public:
  Fetched(KitSource& kit, std::string scratch) : kit_(kit), scratch_(std::move(scratch)) {}

  // Makes the entries readable on disk: false, with `error` set, when one cannot be had.
  bool Get(const std::set<std::string>& entries, std::string* error) {
    std::set<std::string> missing;
    for (const std::string& e : entries) {
      if (!paths_.count(e)) missing.insert(e);
    }
    if (missing.empty()) return true;
    const std::string folder = fs::MakeTemporaryFolder(scratch_, "fetch-", error);
    if (folder.empty()) return false;
    folders_.push_back(folder);
    const auto got = kit_.Fetch(missing, folder + "/", error);
    if (!got) return false;
    paths_.insert(got->begin(), got->end());
    return true;
  }
  // The folders made for the fetches.
  const std::vector<std::string>& folders() const { return folders_; }
  // Where an entry lies once fetched: empty when it is not.
  std::string PathOf(const std::string& entry) const {
    const auto it = paths_.find(entry);
    return it == paths_.end() ? std::string() : it->second;
  }

 private:
  KitSource& kit_;
  std::string scratch_;
  std::map<std::string, std::string> paths_;
  std::vector<std::string> folders_;
};

// The catalogue of the kit, from its kit file when it has one that can be read: a kit file that
// cannot be read is said, and the kit is then taken by its file names.
Catalogue ReadCatalogue(const KitSource& kit, std::ostream& err) {
  const auto& entries = kit.Entries();
  const std::optional<std::string> kitFile = FindKitFile(entries);
  if (kitFile) {
    std::string error;
    std::optional<Catalogue> catalogue;
    const std::optional<std::string> text = kit.ReadText(*kitFile, &error);
    if (text) {
      if (EndsWithNoCase(*kitFile, ".sfz")) {
        // The kit file itself has been read already; its #includes are read as they come.
        const TextReader read = [&](const std::string& entry, std::string* why) {
          return entry == *kitFile ? text : kit.ReadText(entry, why);
        };
        catalogue = ReadSfzKit(*kitFile, read, entries, &error);
      } else {
        catalogue = ReadHydrogenKit(*kitFile, *text, entries, &error);
      }
    }
    if (catalogue) return *catalogue;
    err << "btrx-drums-sets: " << Shown(kit.Shown(*kitFile)) << ": " << Shown(error)
        << "; the kit is read by its file names instead\n";
  }
  return ReadPlainKit(entries);
}

}  // namespace

GivenFile FindGivenFile(const KitSource& kit, const std::string& file) {
  // FindSampleEntry finds nothing for an absolute path: that names a file outside the kit.
  return {FindSampleEntry("", file, kit.Entries()), file};
}

std::optional<ImportedKit> ImportKit(KitSource& kit, const std::map<std::string, std::string>& given,
                                     const std::string& scratch, const Report& report,
                                     std::ostream& err) {
  const Catalogue catalogue = ReadCatalogue(kit, err);
  for (const std::string& problem : catalogue.problems) {
    err << "btrx-drums-sets: " << Shown(problem) << '\n';
  }

  Fetched fetched(kit, scratch);
  std::string fetchError;
  bool fetchFailed = false;
  const SoundMeter measure = [&](const std::set<std::string>& entries) {
    std::map<std::string, SoundMeasure> measured;
    if (!fetched.Get(entries, &fetchError)) {
      fetchFailed = true;
      return measured;
    }
    for (const std::string& entry : entries) {
      if (const auto m = MeasureSound(fetched.PathOf(entry))) measured[entry] = *m;
    }
    return measured;
  };
  std::set<std::string> skip;
  for (const auto& [pad, file] : given) skip.insert(pad);
  const PadChoice choice = ChoosePads(catalogue, measure, skip);
  if (fetchFailed) {
    err << "btrx-drums-sets: " << Shown(fetchError) << '\n';
    return std::nullopt;
  }

  // Every file the set is made of, on disk.
  std::set<std::string> wanted;
  std::map<std::string, GivenFile> givenFiles;
  for (const auto& [pad, file] : given) {
    const GivenFile found = FindGivenFile(kit, file);
    if (found.entry) wanted.insert(*found.entry);
    givenFiles.emplace(pad, found);
  }
  for (const PadPick& pick : choice.picks) wanted.insert(pick.sound.entry);
  if (!fetched.Get(wanted, &fetchError)) {
    err << "btrx-drums-sets: " << Shown(fetchError) << '\n';
    return std::nullopt;
  }

  ImportedKit imported;
  imported.kitBalance = !catalogue.kitFile.empty();
  imported.scratch = fetched.folders();
  for (const KitPad& pad : kKitPads) {
    if (const auto it = givenFiles.find(pad.name); it != givenFiles.end()) {
      const GivenFile& g = it->second;
      const std::string path = g.entry ? fetched.PathOf(*g.entry) : g.path;
      report.out << "mapping: " << pad.name << " <- " << Shown(g.path) << " (given"
                 << (g.entry ? ", found in the kit" : "") << ")\n";
      imported.pads.push_back({pad.name, path, g.entry ? kit.Shown(*g.entry) : g.path, 1.0});
      continue;
    }
    for (const PadPick& pick : choice.picks) {
      if (pick.pad != pad.name) continue;
      report.out << "mapping: " << pad.name << " <- " << Shown(pick.told) << '\n';
      imported.pads.push_back({pad.name, fetched.PathOf(pick.sound.entry),
                               kit.Shown(pick.sound.entry), pick.sound.gain});
    }
    for (const SilentPad& silent : choice.silent) {
      if (silent.pad != pad.name) continue;
      report.out << "mapping: " << pad.name << " stays silent: the kit has nothing for it";
      for (std::size_t i = 0; i < silent.candidates.size(); ++i) {
        report.out << (i ? ", " : "; candidates: ") << Shown(silent.candidates[i]);
      }
      report.out << '\n';
      imported.silent.push_back(silent);
    }
  }
  return imported;
}

}  // namespace setstool
