// btrx-drums-sets: checks what the drum player does with its sample sets, and makes sets from
// sound files of any common format.
#include <string>
#include <vector>

#include "check.h"
#include "make_set.h"
#include "process/command_line.h"
#include "report.h"

namespace {

const char* const kUsage =
    "usage: btrx-drums-sets check [SETS_FOLDER | SET_FOLDER ...]\n"
    "       btrx-drums-sets make NAME [--blue|--green|--red|--yellow|--bass|--orange FILE]...\n"
    "                            [--from FOLDER] [--sets FOLDER] [--force] [--keep-silence]\n"
    "                            [--normalize]\n";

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
  } else {
    err << kUsage;
  }
  out.flush();
  err.flush();
  return status;
}
