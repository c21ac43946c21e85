#include "make_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "check.h"
#include "convert.h"
#include "fs/files.h"
#include "fs/fs.h"
#include "import_kit.h"
#include "kit_pads.h"
#include "source.h"
#include "process/command_line.h"
#include "verdict.h"

namespace setstool {
namespace {

// Interruptions (Ctrl+C, a closed terminal or console, kill) end the conversion at its next
// step, so that the temporary folder is removed rather than left behind.
std::atomic<bool> stopRequested{false};
void RequestStop() { stopRequested.store(true); }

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

// The temporary folder a set is made in, in the sets folder (so that the finished set is moved,
// not copied, into place); removed, with what it holds, unless it was moved into place.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& setsFolder) {
    path_ = fs::MakeTemporaryFolder(setsFolder, ".btrx-drums-sets-", &error_);
  }
  ~TemporaryFolder() {
    if (!path_.empty()) fs::RemoveTree(path_);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  void Forget() { path_.clear(); }

 private:
  std::string path_, error_;
};

// Moves the finished set into place at once: a set of that name never holds part of the voices.
// With `replace`, the old entry of that name is swapped out and then removed. `sets` is the sets
// folder (ending in a separator), which holds `target`.
std::string PutInPlace(TemporaryFolder& made, const std::string& sets, const std::string& target,
                       bool replace) {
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
    return {};  // the old set now lies in the temporary folder's place, which goes with it
  }
  if (swapped.result != fs::Moved::kUnsupported) {
    return "cannot move the set into place: " + swapped.error;
  }
  // A system without the exchange: the old set is moved aside first, and back when the new one
  // cannot take its place.
  TemporaryFolder aside(sets);
  const std::string old = aside.path() + "/old";
  if (aside.path().empty()) return "cannot move the old set aside: " + aside.error();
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

// Names a set after the kit, for the drop form (the kit's name, as the folder or archive has it).
int MakeFrom(Request r, const Report& report, std::ostream& err);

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

namespace {

int MakeFrom(Request r, const Report& report, std::ostream& err) {
  const auto nameRefused = [&]() {
    if (const std::string problem = SetNameProblem(r.name); !problem.empty()) {
      err << "btrx-drums-sets: " << problem << ": " << Shown(r.name) << '\n';
      return true;
    }
    if (std::string suggestion; !fs::PlayerCanListName(r.name, &suggestion)) {
      err << "btrx-drums-sets: the player could not find a set named " << Shown(r.name)
          << ": on this system it reads set names in the system's ANSI code page, which cannot "
             "spell every character of it; choose a name it can, such as "
          << Shown(suggestion) << '\n';
      return true;
    }
    return false;
  };
  const bool namedAfterKit = r.name.empty() && !r.namedOnCommandLine;
  if (!namedAfterKit && nameRefused()) return 2;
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
    if (namedAfterKit) {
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

  process::OnInterrupt(RequestStop);
  // The kit's chosen sounds, when an archive holds them, are streamed into a folder of their own
  // beside the set being made, and go with it.
  TemporaryFolder scratch(sets);
  TemporaryFolder made(sets);
  for (const TemporaryFolder* folder : {&scratch, &made}) {
    if (folder->path().empty()) {
      err << "btrx-drums-sets: cannot make a folder in " << Shown(sets) << ": " << folder->error()
          << '\n';
      return 1;
    }
  }

  // Which file goes to which pad.
  ImportedKit chosen;
  if (kit) {
    auto imported = ImportKit(*kit, r.given, scratch.path() + "/", report, err);
    if (!imported) return 2;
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
      return 1;
    }
    // What was written must be what the player plays.
    if (!PlayerLoads(made.path() + "/" + voice)) {
      err << "btrx-drums-sets: " << pad.pad << ": the converted voice is refused by the player; "
          << "no set made\n";
      return 1;
    }
    report.out << voice << " <- " << Shown(pad.shown) << ": " << Shown(result.text) << '\n';
  }
  if (stopRequested.load()) {
    err << "btrx-drums-sets: interrupted; no set made\n";
    return 1;
  }
  if (const std::string problem = PutInPlace(made, sets, target, exists); !problem.empty()) {
    err << "btrx-drums-sets: " << problem << "; no set made\n";
    return 1;
  }
  report.out << "made: " << Shown(r.name) << (exists ? " (replaced)" : "") << '\n';
  CheckSet(report, r.name, target + "/");
  if (!chosen.silent.empty()) {
    err << "btrx-drums-sets: " << Shown(r.name) << " is made with " << chosen.pads.size() << " of "
        << kKitPads.size() << " pads;";
    for (const SilentPad& pad : chosen.silent) err << " " << pad.pad;
    err << (chosen.silent.size() > 1 ? " stay" : " stays") << " silent (give "
        << (chosen.silent.size() > 1 ? "them" : "it") << " with";
    for (const SilentPad& pad : chosen.silent) err << " --" << pad.pad << " FILE";
    err << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace

}  // namespace setstool
