// btrx-drums-sets: checks what the drum player does with its sample sets, and makes sets from
// sound files of any common format.
#include <string>
#include <vector>

#include "check.h"
#include "fs/files.h"
#include "make_set.h"
#include "process/command_line.h"
#include "report.h"

namespace {

const char* const kUsage =
    "usage: btrx-drums-sets check [SETS_FOLDER | SET_FOLDER ...]\n"
    "       btrx-drums-sets make NAME [--blue|--green|--red|--yellow|--bass|--orange FILE]...\n"
    "                            [--from KIT] [--sets FOLDER] [--force] [--keep-silence]\n"
    "                            [--normalize]\n"
    "       btrx-drums-sets KIT\n"
    "KIT is a drum kit as downloaded: a folder, or a .zip, .h2drumkit, .tar.gz, .tar.xz or .7z\n"
    "archive. Given alone, it becomes a set named after it in the sets folder beside the tool.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = process::Arguments(argc, argv);
  std::ostream& out = process::TextOutput();
  std::ostream& err = process::TextErrors();
  const setstool::Report report{out, process::OutputShowsColour()};
  int status = 2;
  if (!args.empty() && args[0] == "check") {
    status = setstool::RunCheck({args.begin() + 1, args.end()}, report, err);
  } else if (!args.empty() && args[0] == "make") {
    status = setstool::RunMake({args.begin() + 1, args.end()}, report, err);
  } else if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
    out << kUsage;
    status = 0;
  } else if (args.size() == 1 && fs::KindOf(args[0]).kind != fs::Kind::kNothing) {
    // A kit dropped on the tool. Started from the desktop, the tool has a console window of its
    // own, which closes when it ends: it waits until the drummer has read what it did.
    status = setstool::RunDrop(args[0], report, err);
    if (process::ConsoleIsOwn()) {
      out << "Press Enter to close this window.\n";
      out.flush();
      err.flush();
      process::WaitForEnter();
    }
  } else {
    err << kUsage;
  }
  out.flush();
  err.flush();
  return status;
}
