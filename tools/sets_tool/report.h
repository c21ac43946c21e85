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

// A number with that many decimals ("-inf" and "inf" for infinities, as silence gives in dBFS).
std::string Fixed(double value, int decimals);
// "mono", "stereo" or "N channels".
std::string ChannelsText(int channels);

}  // namespace setstool
