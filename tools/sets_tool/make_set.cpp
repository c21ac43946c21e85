#include "make_set.h"

#include <atomic>
#include <map>
#include <optional>

#include "at_once.h"
#include "check.h"
#include "convert.h"
#include "fs/files.h"
#include "fs/fs.h"
#include "fs/work_folders.h"
#include "kit_pads.h"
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
  std::map<std::string, std::string> given;  // pad -> file
  std::optional<std::string> from;
  std::optional<std::string> sets;
  bool force = false;
  ConvertOptions convert;
};

const char* const kUsage =
    "usage: btrx-drums-sets make NAME [--blue|--green|--red|--yellow|--bass|--orange FILE]... "
    "[--from FOLDER] [--sets FOLDER] [--force] [--keep-silence] [--normalize]";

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
    err << "btrx-drums-sets: make needs files for the pads (--red FILE ...) or --from FOLDER\n"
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

int RunMake(const std::vector<std::string>& args, const Report& report, std::ostream& err) {
  stopRequested.store(false);
  stopStatus.store(0);
  const auto request = Parse(args, err);
  if (!request) return 2;
  const Request& r = *request;
  if (const std::string problem = SetNameProblem(r.name); !problem.empty()) {
    err << "btrx-drums-sets: " << problem << ": " << Shown(r.name) << '\n';
    return 2;
  }
  std::string sets = r.sets ? *r.sets : DefaultSetsFolder();
  if (!fs::IsFolder(sets)) {
    err << "btrx-drums-sets: no sets folder " << Shown(sets) << '\n';
    return r.sets ? 2 : 1;
  }
  if (!fs::EndsInSeparator(sets)) sets += '/';
  if (r.from && !fs::IsFolder(*r.from)) {
    err << "btrx-drums-sets: no such folder: " << Shown(*r.from) << '\n';
    return 2;
  }

  const std::string target = sets + r.name;
  const bool exists = Exists(target);
  if (exists && !r.force) {
    err << "btrx-drums-sets: a set named " << Shown(r.name)
        << " already exists; --force replaces it\n";
    return 1;
  }

  // Which file goes to which pad.
  std::map<std::string, std::string> chosen = r.given;
  if (r.from) {
    std::string folder = *r.from;
    if (!fs::EndsInSeparator(folder)) folder += '/';
    std::vector<std::string> files;
    fs::Directory* dir = fs::OpenDirectory(folder);
    for (std::string entry; dir != nullptr && !(entry = fs::NextEntry(dir)).empty();) {
      if (fs::KindOf(folder + entry).kind == fs::Kind::kFile) files.push_back(entry);
    }
    fs::CloseDirectory(dir);
    const auto choices = MapFilesToPads(files);
    std::vector<std::string> unmapped;
    for (const KitPad& pad : kKitPads) {
      if (r.given.count(pad.name)) {
        report.out << "mapping: " << pad.name << " <- " << Shown(r.given.at(pad.name))
                   << " (given)\n";
        continue;
      }
      const PadChoice* choice = nullptr;
      for (const PadChoice& c : choices) {
        if (c.pad == pad.name) choice = &c;
      }
      if (choice == nullptr) {
        unmapped.push_back(pad.name);
        continue;
      }
      chosen[pad.name] = folder + choice->file;
      report.out << "mapping: " << pad.name << " <- " << Shown(choice->file);
      if (!choice->alsoMatched.empty()) {
        report.out << " (also matched:";
        for (std::size_t i = 0; i < choice->alsoMatched.size(); ++i) {
          report.out << (i ? ", " : " ") << Shown(choice->alsoMatched[i]);
        }
        report.out << ")";
      }
      report.out << '\n';
    }
    if (!unmapped.empty()) {
      err << "btrx-drums-sets: no file in " << Shown(*r.from) << " names a drum for";
      for (const auto& pad : unmapped) err << " " << pad;
      err << ": give " << (unmapped.size() > 1 ? "them" : "it") << " with";
      for (const auto& pad : unmapped) err << " --" << pad << " FILE";
      err << '\n';
      return 1;
    }
  }

  for (const auto& [pad, file] : chosen) {
    if (exists && fs::IsInside(file, target)) {
      err << "btrx-drums-sets: " << Shown(file) << " lies in the set it would replace; copy it "
          << "elsewhere first or choose another name\n";
      return 1;
    }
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
  for (const KitPad& pad : kKitPads) {
    const auto it = chosen.find(pad.name);
    if (it == chosen.end()) continue;
    const std::string voice = VoiceFileName(pad.voice);
    const ConvertResult result =
        ConvertVoice(it->second, made.path() + "/" + voice, r.convert, stopRequested);
    if (!result.ok) {
      err << "btrx-drums-sets: " << pad.name << ": " << Shown(it->second) << ": "
          << Shown(result.text) << "; no set made\n";
      return stopRequested.load() ? stopStatus.load() : 1;
    }
    // What was written must be what the player plays.
    if (!PlayerLoads(made.path() + "/" + voice)) {
      err << "btrx-drums-sets: " << pad.name << ": the converted voice is refused by the player; "
          << "no set made\n";
      return 1;
    }
    report.out << voice << " <- " << Shown(it->second) << ": " << Shown(result.text) << '\n';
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
  return status;
}

}  // namespace setstool
