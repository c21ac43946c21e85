/*
 * Judges the voice file of each pad, prints the findings, and carries a pass or fail up to the
 * exit status. RunCheck decides whether a folder is a single set or holds several; CheckSetsFolder
 * then hands its entries one at a time to CheckSet or, when they are not folders, to
 * CheckNotAFolder. Entry names are appended directly to folder paths, so a path must already end
 * in a separator when it reaches these functions.
 */
#include "check.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "fs/files.h"
#include "fs/fs.h"
#include "kit_pads.h"
#include "process/process.h"
#include "report.h"
#include "verdict.h"

namespace setstool {
namespace {

std::string PlaysText(const PlayFacts& f) {
  // A rate of 0 gives 0 ms instead of a division by zero; 22050 frames at 44100 Hz give 500.0 ms.
  const double ms = f.rate > 0 ? 1000.0 * static_cast<double>(f.frames) / f.rate : 0.0;
  return f.format + ", " + std::to_string(f.bits) + "-bit, " + ChannelsText(f.channels) + ", " +
         std::to_string(f.rate) + " Hz, length " + Fixed(ms, 1) + " ms, peak " +
         Fixed(f.peakDbfs, 1) + " dBFS, leading silence " + Fixed(f.leadingSilenceMs, 1) + " ms";
}

// Whether the entry is a voice file, as the system matches names (on Windows without regard to
// case, as the player opens it).
bool IsVoiceName(const std::string& name) {
  for (const KitPad& pad : kKitPads) {
    if (fs::SameName(name, VoiceFileName(pad.voice))) return true;
  }
  return false;
}

std::string PadLabel(const std::string& set, const KitPad& pad) {
  return Shown(set) + ": " + pad.name + " (button " + std::to_string(pad.button) + "): ";
}

void Summary(const Report& r, const std::string& set, int playing) {
  std::string line = Shown(set) + ": " + std::to_string(playing) + " of " +
                     std::to_string(kVoiceCount) + " pads play";
  if (playing < kVoiceCount) line += ", " + std::to_string(kVoiceCount - playing) + " silent";
  r.out << line << '\n';
}

// A set entry that is not a folder: the player lists it, and every pad is silent.
void CheckNotAFolder(const Report& r, const std::string& name, const std::string& path) {
  const bool file = fs::KindOf(path).kind == fs::Kind::kFile;
  r.out << Shown(name) << ": " << r.Word("warning") << ": "
        << (file ? "a file, not a set folder" : "not a set folder")
        << ": the player lists it as a set and every pad is silent\n";
  for (const KitPad& pad : kKitPads) {
    r.out << PadLabel(name, pad) << r.Word("silent") << ": the set is not a folder\n";
  }
  Summary(r, name, 0);
}

// Whether a folder named on the command line is a sets folder rather than one set: it holds
// folders and no voice file (under any spelling of its name).
bool LooksLikeSetsFolder(const std::string& folder) {
  bool folders = false;
  // A folder that cannot be opened skips the loop and gives false, so RunCheck treats it as a
  // single set.
  fs::Directory* dir = fs::OpenDirectory(folder);
  for (std::string entry; dir != nullptr && !(entry = fs::NextEntry(dir)).empty();) {
    if (entry == "." || entry == "..") continue;
    std::string lower;
    // Lowering the name first lets a voice file in capitals count even where SameName tells case
    // apart. The cast matters because std::tolower is undefined for negative char values, which
    // bytes of non-ASCII names can have.
    for (const char c : entry) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (IsVoiceName(lower)) {
      fs::CloseDirectory(dir);
      return false;
    }
    // Other plain files decide nothing: a folder holding only those is taken for a set.
    if (fs::IsFolder(folder + entry)) folders = true;
  }
  fs::CloseDirectory(dir);
  return folders;
}

}  // namespace

std::string DefaultSetsFolder() {
  // As the player finds it: the folder of the executable, then "sets" in it.
  const std::string folder = process::ExecutableFolder();
  // An executable in the root folder would otherwise give "//sets/".
  return (folder == "/" ? "" : folder) + "/sets/";
}

bool CheckSet(const Report& r, const std::string& name, const std::string& setFolder) {
  int playing = 0;
  // Entries already named as the cause of a silent pad, kept so that the search for extra entries
  // below does not report them again.
  std::set<std::string> explained;
  std::vector<std::string> warnings;
  for (const KitPad& pad : kKitPads) {
    const VoiceVerdict v = JudgeVoice(setFolder, VoiceFileName(pad.voice));
    const std::string label = PadLabel(name, pad);
    if (!v.plays) {
      r.out << label << r.Word("silent") << ": " << Shown(v.why) << '\n';
      if (!v.found.empty()) explained.insert(v.found);
      continue;
    }
    ++playing;
    r.out << label << r.Word("plays") << ": " << PlaysText(v.facts) << '\n';
    const PlayFacts& f = v.facts;
    const double lengthMs = f.rate > 0 ? 1000.0 * static_cast<double>(f.frames) / f.rate : 0.0;
    // Silence as long as the sound means nothing is heard at all. A file with no frames also lands
    // here, since its length is 0 ms, and so gets this warning instead of the one about a late
    // strike.
    if (f.leadingSilenceMs >= lengthMs) {
      warnings.push_back(label + r.Word("warning") + ": nothing above " + SilenceText() +
                         ": heard as silence");
    } else if (f.leadingSilenceMs > kLeadingSilenceWarnMs) {
      warnings.push_back(label + r.Word("warning") + ": leading silence " +
                         Fixed(f.leadingSilenceMs, 1) +
                         " ms, heard as a late strike; `btrx-drums-sets make` trims it");
    }
    if (f.clippedSamples > 0) {
      warnings.push_back(label + r.Word("warning") + ": clipping: " +
                         std::to_string(f.clippedSamples) + " samples at full scale");
    }
  }
  // Held back until now so that the pad lines stay together. Neither these warnings nor the extra
  // entries below change the result, which depends on the playing pads alone.
  for (const std::string& w : warnings) r.out << w << '\n';
  fs::Directory* dir = fs::OpenDirectory(setFolder);
  for (std::string entry; dir != nullptr && !(entry = fs::NextEntry(dir)).empty();) {
    if (entry == "." || entry == ".." || IsVoiceName(entry) || explained.count(entry)) continue;
    r.out << Shown(name) << ": " << r.Word("warning") << ": extra "
          << (fs::IsFolder(setFolder + entry) ? "folder " : "file ") << Shown(entry)
          << " is not a voice\n";
  }
  fs::CloseDirectory(dir);
  Summary(r, name, playing);
  return playing == kVoiceCount;
}

bool CheckSetsFolder(const Report& r, const std::string& setsFolder) {
  fs::Directory* dir = fs::OpenDirectory(setsFolder);
  bool all = true;
  int sets = 0;
  for (std::string entry; dir != nullptr && !(entry = fs::NextEntry(dir)).empty();) {
    if (entry == "." || entry == "..") continue;
    ++sets;
    const std::string path = setsFolder + entry;
    if (fs::IsFolder(path)) {
      // CheckSet stands left of && so that it still runs, and prints its lines, after an earlier
      // set has failed.
      all = CheckSet(r, entry, path + "/") && all;
    } else {
      CheckNotAFolder(r, entry, path);
      all = false;
    }
  }
  fs::CloseDirectory(dir);
  // Also reached when the folder could not be opened, as the loop then counts nothing.
  if (sets == 0) {
    r.out << Shown(setsFolder) << ": no sets: the player has nothing to play\n";
    return false;
  }
  return all;
}

int RunCheck(const std::vector<std::string>& args, const Report& r, std::ostream& err) {
  if (args.empty()) {
    const std::string sets = DefaultSetsFolder();
    if (!fs::IsFolder(sets)) {
      err << "btrx-drums-sets: there is no folder called \"sets\" beside the program: "
          << Shown(sets) << '\n';
      return 1;
    }
    return CheckSetsFolder(r, sets) ? 0 : 1;
  }
  // Every argument is tested before the first check starts, so a usage error in the last one
  // leaves no partial report.
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      err << "btrx-drums-sets: check takes folders, not options: " << Shown(arg) << '\n';
      return 2;
    }
    if (!fs::IsFolder(arg)) {
      err << "btrx-drums-sets: no such folder: " << Shown(arg) << '\n';
      return 2;
    }
  }
  bool all = true;
  for (const std::string& arg : args) {
    const std::string folder = fs::EndsInSeparator(arg) ? arg : arg + "/";
    if (LooksLikeSetsFolder(folder)) {
      all = CheckSetsFolder(r, folder) && all;
    } else {
      // The label loses its trailing separators, so "kits/rock/" is shown as "kits/rock"; the
      // length test keeps a lone "/" from becoming empty.
      std::string name = arg;
      while (name.size() > 1 && fs::EndsInSeparator(name)) name.pop_back();
      all = CheckSet(r, name, folder) && all;
    }
  }
  return all ? 0 : 1;
}

}  // namespace setstool
