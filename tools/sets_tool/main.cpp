// btrx-drums-sets: checks what the drum player does with its sample sets, and makes sets from
// sound files of any common format.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "make_set.h"
#include "report.h"

namespace {

const char* const kUsage =
    "usage: btrx-drums-sets check [SETS_FOLDER | SET_FOLDER ...]\n"
    "       btrx-drums-sets make NAME [--blue|--green|--red|--yellow|--bass|--orange FILE]...\n"
    "                            [--from FOLDER] [--sets FOLDER] [--force] [--keep-silence]\n"
    "                            [--normalize]\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const setstool::Report report{std::cout, isatty(STDOUT_FILENO) == 1};
  int status = 2;
  if (!args.empty() && args[0] == "check") {
    status = setstool::RunCheck({args.begin() + 1, args.end()}, report, std::cerr);
  } else if (!args.empty() && args[0] == "make") {
    status = setstool::RunMake({args.begin() + 1, args.end()}, report, std::cerr);
  } else if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
    std::cout << kUsage;
    status = 0;
  } else {
    std::cerr << kUsage;
  }
  std::cout.flush();
  return status;
}
