#pragma once
// The virtual kit driven step by step (`--script -`): the test writes an action a line to the
// kit's standard input when it is ready for it (it has heard the last strike, seen a line), and
// the kit acts on each line as it comes, once the line before has been scanned.
#include <string>
#include <vector>

#include "desktop.h"

namespace desktop {

class StepKit {
 public:
  StepKit() = default;
  StepKit(const StepKit&) = delete;
  StepKit& operator=(const StepKit&) = delete;
  // Ends the input and kills the kit if it still runs.
  ~StepKit();

  // Starts `program` with `args` and then `--script -` (so `program` may be a wrapper such as
  // pw-jack whose arguments start with the kit's path), its standard input from this object.
  void Start(const std::string& program, std::vector<std::string> args, const std::string& cwd,
             const std::string& outputDir, const std::map<std::string, std::string>& env = {},
             StandardStreams streams = {});
  // Writes the lines, each ended by a newline; false when the kit no longer reads.
  bool Send(const std::string& lines);
  // The end of the input: the script is over (the kit runs on, as after a timed script).
  void EndInput();

  Child child;

 private:
  int input_ = -1;
};

}  // namespace desktop
