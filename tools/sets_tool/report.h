#pragma once
// The tool's output: plain text, one fact a line, with the verdict words coloured only when the
// output is a terminal. Names from the file system are shown as they are, except for control
// characters, which are shown as \xNN so that a name can neither break a line nor reach the
// terminal as a command.
#include <ostream>
#include <string>

namespace setstool {

struct Report {
  std::ostream& out;
  bool colour = false;

  // "plays", "silent" or "warning", coloured on a terminal.
  std::string Word(const std::string& word) const;
};

std::string Shown(const std::string& name);

}  // namespace setstool
