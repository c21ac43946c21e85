#include "make_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "at_once.h"
#include "check.h"
#include "convert.h"
#include "fs/files.h"
#include "fs/fs.h"
#include "fs/work_folders.h"
#include "import_kit.h"
#include "kit_pads.h"
#include "source.h"
#include "process/command_line.h"
#include "verdict.h"

namespace setstool {
namespace {

// Interruptions (Ctrl+C, a closed terminal or console, kill) end the conversion at its next
// step, so that the temporary folder is removed rather than left behind; later, they end the
// tool once the set is in place or known not to be. The status is the interruption's.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopStatus{0};
void RequestStop(int status) {
  stopStatus.store(status);
  stopRequested.store(true);
}

struct Request {
  std::string name;
  bool namedOnCommandLine = true;  // else named after the kit
  std::map<std::string, std::string> given;  // pad -> file
  std::optional<std::string> from;
  std::optional<std::string> sets;
  bool force = false;
  ConvertOptions convert;
};

const char* const kUsage =
    "usage: btrx-drums-sets make NAME [--blue|--green|--red|--yellow|--bass|--orange FILE]... "
    "[--from KIT] [--sets FOLDER] [--force] [--keep-silence] [--normalize]";

std::optional<Request> Parse(const std::vector<std::string>& args, std::ostream& err) {
  Request r;
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    err << "btrx-drums-sets: make needs the new set's name first\n" << kUsage << '\n';
    return std::nullopt;
  }
  r.name = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        err << "btrx-drums-sets: " << a << " needs a value\n" << kUsage << '\n';
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--force") {
      r.force = true;
    } else if (a == "--keep-silence") {
      r.convert.keepSilence = true;
    } else if (a == "--normalize") {
      r.convert.normalize = true;
    } else if (a == "--from" || a == "--sets") {
      auto& slot = a == "--from" ? r.from : r.sets;
      const auto v = value();
      if (!v) return std::nullopt;
      if (slot) {
        err << "btrx-drums-sets: " << a << " given twice\n";
        return std::nullopt;
      }
      slot = *v;
    } else if (a.rfind("--", 0) == 0 && PadNamed(a.substr(2))) {
      const auto v = value();
      if (!v) return std::nullopt;
      if (!r.given.emplace(a.substr(2), *v).second) {
        err << "btrx-drums-sets: " << a << " given twice\n";
        return std::nullopt;
      }
    } else {
      err << "btrx-drums-sets: unknown argument for make: " << Shown(a) << '\n' << kUsage << '\n';
      return std::nullopt;
    }
  }
  if (!r.from && r.given.empty()) {
    err << "btrx-drums-sets: make needs files for the pads (--red FILE ...) or --from KIT\n"
        << kUsage << '\n';
    return std::nullopt;
  }
  return r;
}

bool Exists(const std::string& path) { return fs::KindOf(path).kind != fs::Kind::kNothing; }

// The temporary folders a set is made in, and (where the system has no exchange) an old set
// waits in for its removal: beside the sets folder, where that lies on the same volume (a move
// between them is a rename), so that the player, which lists every entry of the sets folder,
// never lists one, not even one a killed make left; else (the sets folder is a volume's root, or
// its parent cannot be written) in the sets folder itself. Each is a work folder
// (fs/work_folders.h), held while the tool runs: the next make removes those of a killed one, and
// never those of a make still running. An old set kept aside is named apart, never removed so.
const char* const kWorkPrefix = ".btrx-drums-sets-";
const char* const kAsidePrefix = ".btrx-drums-sets-old-";

std::vector<std::string> WorkPlaces(const std::string& sets) {
  const std::string parent = fs::ParentFolder(sets);
  if (!parent.empty() && fs::SameVolume(parent, sets)) return {parent, sets};
  return {sets};
}

// Removed, with what it holds, unless it was moved into place or forgotten; a removal that fails
// is said on `err`.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::ostream& err) : err_(err) {}
  ~TemporaryFolder() {
    if (const std::string why = Remove(); !why.empty()) {
      err_ << "btrx-drums-sets: cannot remove " << why << '\n';
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  // Made in the first of the work places that takes it.
  bool Make(const std::string& sets, const char* prefix) {
    for (const std::string& place : WorkPlaces(sets)) {
      folder_ = fs::MakeWorkFolder(place, prefix);
      if (!folder_.path.empty()) return true;
    }
    return false;
  }
  const fs::WorkFolder& folder() const { return folder_; }
  const std::string& path() const { return folder_.path; }
  const std::string& error() const { return folder_.error; }
  void Forget() {
    folder_.path.clear();
    fs::ReleaseWorkFolder(folder_);
  }
  // The empty text, or the folder and why it stays.
  std::string Remove() {
    std::string why;
    if (!folder_.path.empty()) {
      if (const std::string system = fs::RemoveTree(folder_.path); !system.empty()) {
        why = Shown(folder_.path) + ": " + system;
      }
    }
    Forget();
    return why;
  }

 private:
  std::ostream& err_;
  fs::WorkFolder folder_;
};

// Moves the finished set into place at once: a set of that name never holds part of the voices.
// With `replace`, the old entry of that name is swapped out, into `made`'s place or into `aside`,
// for the caller to remove. `sets` is the sets folder (ending in a separator), which holds
// `target`.
std::string PutInPlace(TemporaryFolder& made, TemporaryFolder& aside, const std::string& sets,
                       const std::string& target, bool replace) {
  if (!replace) {
    const fs::MoveResult moved = fs::MoveWithoutReplacing(made.path(), target);
    if (moved.result == fs::Moved::kDone) {
      made.Forget();
      return {};
    }
    return moved.result == fs::Moved::kTargetExists
               ? "a set of that name appeared meanwhile"
               : "cannot move the set into place: " + moved.error;
  }
  const fs::MoveResult swapped = fs::Exchange(made.path(), target);
  if (swapped.result == fs::Moved::kDone) {
    return {};  // the old set now lies in the temporary folder's place
  }
  if (swapped.result != fs::Moved::kUnsupported) {
    return "cannot move the set into place: " + swapped.error;
  }
  // A system without the exchange: the old set is moved aside first, and back when the new one
  // cannot take its place.
  if (!aside.Make(sets, kAsidePrefix)) return "cannot move the old set aside: " + aside.error();
  const std::string old = aside.path() + "/old";
  if (const fs::MoveResult m = fs::MoveWithoutReplacing(target, old); m.result != fs::Moved::kDone) {
    return "cannot move the old set aside: " + m.error;
  }
  if (const fs::MoveResult m = fs::MoveWithoutReplacing(made.path(), target);
      m.result != fs::Moved::kDone) {
    const std::string why = m.result == fs::Moved::kTargetExists
                                ? std::string("a set of that name appeared meanwhile")
                                : m.error;
    if (fs::MoveWithoutReplacing(old, target).result != fs::Moved::kDone) {
      aside.Forget();  // the old set stays where it was moved, never removed
      return "cannot move the set into place (" + why + "); the old set is kept in " + old;
    }
    return "cannot move the set into place: " + why;
  }
  made.Forget();
  return {};
}

}  // namespace

std::string SetNameProblem(const std::string& name) {
  if (name.empty()) return "a set name cannot be empty";
  if (name == "." || name == "..") return "a set cannot be named \".\" or \"..\"";
  if (name.find('/') != std::string::npos) return "a set name is one folder name, without \"/\"";
  return fs::FolderNameProblem(name);
}

namespace {

// The one factor of the whole set: a kit file's balance is kept and the set brought up or down so
// that its loudest voice peaks at kNormalizedPeakDbfs; files without a kit file keep their own
// levels, lowered together only where one would pass it. 1 when nothing is known.
double SetFactor(const std::vector<double>& peaks, bool kitBalance) {
  double loudest = 0;
  for (const double p : peaks) loudest = std::max(loudest, p);
  if (loudest <= 0) return 1.0;
  const double factor = std::pow(10.0, kNormalizedPeakDbfs / 20.0) / loudest;
  return kitBalance ? factor : std::min(1.0, factor);
}

// The whole making, for `make` and for a kit dropped on the tool.
int MakeFrom(Request r, const Report& report, std::ostream& err) {
  stopRequested.store(false);
  stopStatus.store(0);
  const auto nameRefused = [&]() {
    const std::string problem = SetNameProblem(r.name);
    if (!problem.empty()) err << "btrx-drums-sets: " << problem << ": " << Shown(r.name) << '\n';
    return !problem.empty();
  };
  if (r.namedOnCommandLine && nameRefused()) return 2;
  std::string sets = r.sets ? *r.sets : DefaultSetsFolder();
  if (!fs::IsFolder(sets)) {
    err << "btrx-drums-sets: no sets folder " << Shown(sets) << '\n';
    return r.sets ? 2 : 1;
  }
  if (!fs::EndsInSeparator(sets)) sets += '/';

  std::unique_ptr<KitSource> kit;
  if (r.from) {
    std::string error;
    kit = KitSource::Open(*r.from, &error);
    if (!kit) {
      err << "btrx-drums-sets: " << Shown(error) << '\n';
      return 2;
    }
    for (const std::string& problem : kit->Problems()) {
      err << "btrx-drums-sets: " << Shown(problem) << '\n';
    }
    if (!r.namedOnCommandLine) {
      r.name = kit->KitName();
      if (nameRefused()) return 2;
    }
  }

  const std::string target = sets + r.name;
  const bool exists = Exists(target);
  if (exists && !r.force) {
    err << "btrx-drums-sets: a set named " << Shown(r.name)
        << " already exists; --force replaces it\n";
    return 1;
  }

  process::OnInterrupt(RequestStop, at_once::Remove);
  for (const std::string& place : WorkPlaces(sets)) {
    for (const std::string& left : fs::RemoveAbandonedWorkFolders(place, kWorkPrefix)) {
      err << "btrx-drums-sets: warning: cannot remove what an interrupted make left: "
          << Shown(left) << '\n';
    }
  }
  TemporaryFolder made(err);
  if (!made.Make(sets, kWorkPrefix)) {
    err << "btrx-drums-sets: cannot make a folder beside or in " << Shown(sets) << ": "
        << made.error() << '\n';
    return 1;
  }
  at_once::Track(made.folder());

  // Which file goes to which pad. The sounds an archive holds are streamed into folders of their
  // own in the set's temporary folder, and removed before it is moved into place.
  ImportedKit chosen;
  if (kit) {
    auto imported = ImportKit(*kit, r.given, made.path() + "/", report, err);
    if (!imported) return stopRequested.load() ? stopStatus.load() : 2;
    chosen = std::move(*imported);
    if (chosen.pads.empty()) {
      err << "btrx-drums-sets: no pad can be filled from " << Shown(*r.from)
          << "; give the pads' files with --red FILE and the others; no set made\n";
      return 2;
    }
  } else {
    for (const KitPad& pad : kKitPads) {
      if (const auto it = r.given.find(pad.name); it != r.given.end()) {
        chosen.pads.push_back({pad.name, it->second, it->second, 1.0});
      }
    }
  }
  for (const PadSource& pad : chosen.pads) {
    if (exists && fs::IsInside(pad.file, target)) {
      err << "btrx-drums-sets: " << Shown(pad.shown) << " lies in the set it would replace; copy "
          << "it elsewhere first or choose another name\n";
      return 1;
    }
  }

  // The balance: each voice's own gain, then one factor for the set (--normalize sets every
  // voice's level itself instead).
  std::vector<double> gains;
  if (!r.convert.normalize) {
    std::vector<double> peaks;
    for (const PadSource& pad : chosen.pads) {
      std::string error;
      const auto peak = VoicePeak(pad.file, r.convert, stopRequested, &error);
      peaks.push_back(peak ? *peak * pad.gain : 0.0);
    }
    const double factor = SetFactor(peaks, chosen.kitBalance);
    for (const PadSource& pad : chosen.pads) gains.push_back(pad.gain * factor);
  }

  for (std::size_t i = 0; i < chosen.pads.size(); ++i) {
    const PadSource& pad = chosen.pads[i];
    const std::string voice = VoiceFileName(PadNamed(pad.pad)->voice);
    ConvertOptions options = r.convert;
    if (!gains.empty()) options.gain = gains[i];
    const ConvertResult result =
        ConvertVoice(pad.file, made.path() + "/" + voice, options, stopRequested);
    if (!result.ok) {
      err << "btrx-drums-sets: " << pad.pad << ": " << Shown(pad.shown) << ": "
          << Shown(result.text) << "; no set made\n";
      return stopRequested.load() ? stopStatus.load() : 1;
    }
    // What was written must be what the player plays.
    if (!PlayerLoads(made.path() + "/" + voice)) {
      err << "btrx-drums-sets: " << pad.pad << ": the converted voice is refused by the player; "
          << "no set made\n";
      return 1;
    }
    report.out << voice << " <- " << Shown(pad.shown) << ": " << Shown(result.text) << '\n';
  }
  for (const std::string& folder : chosen.scratch) {
    if (const std::string why = fs::RemoveTree(folder); !why.empty()) {
      err << "btrx-drums-sets: cannot remove " << Shown(folder) << ": " << why
          << "; no set made\n";
      return 1;
    }
  }
  if (stopRequested.load()) {
    err << "btrx-drums-sets: interrupted; no set made\n";
    return stopStatus.load();
  }
  at_once::Untrack();
  TemporaryFolder aside(err);
  if (const std::string problem = PutInPlace(made, aside, sets, target, exists);
      !problem.empty()) {
    err << "btrx-drums-sets: " << problem << "; no set made\n";
    return stopRequested.load() ? stopStatus.load() : 1;
  }
  report.out << "made: " << Shown(r.name) << (exists ? " (replaced)" : "") << '\n';
  int status = 0;
  for (TemporaryFolder* old : {&made, &aside}) {
    if (const std::string why = old->Remove(); !why.empty()) {
      err << "btrx-drums-sets: the old set is replaced but cannot be removed from " << why
          << "; remove it by hand\n";
      status = 1;
    }
  }
  if (stopRequested.load()) {
    err << "btrx-drums-sets: interrupted; the set is made, not checked\n";
    return stopStatus.load();
  }
  CheckSet(report, r.name, target + "/");
  if (stopRequested.load()) {
    err << "btrx-drums-sets: interrupted; the set is made\n";
    return stopStatus.load();
  }
  if (!chosen.silent.empty()) {
    err << "btrx-drums-sets: " << Shown(r.name) << " is made with " << chosen.pads.size() << " of "
        << kKitPads.size() << " pads;";
    for (const SilentPad& pad : chosen.silent) err << " " << pad.pad;
    err << (chosen.silent.size() > 1 ? " stay" : " stays") << " silent (give "
        << (chosen.silent.size() > 1 ? "them" : "it") << " with";
    for (const SilentPad& pad : chosen.silent) err << " --" << pad.pad << " FILE";
    err << ")\n";
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int RunMake(const std::vector<std::string>& args, const Report& report, std::ostream& err) {
  const auto request = Parse(args, err);
  if (!request) return 2;
  return MakeFrom(*request, report, err);
}

int RunDrop(const std::string& kit, const Report& report, std::ostream& err) {
  Request r;
  r.namedOnCommandLine = false;
  r.from = kit;
  return MakeFrom(r, report, err);
}

}  // namespace setstool
