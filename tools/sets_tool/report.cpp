/*
 * Turns verdicts, file names and numbers into the text of the report lines, as plain helpers that
 * keep no state between calls.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

namespace setstool {

std::string Report::Word(const std::string& word) const {
  if (!colour) return word;
  const char* code = word == "plays" ? "32" : word == "silent" ? "31" : "33";
  return std::string("\x1b[") + code + "m" + word + "\x1b[0m";
}

std::string Shown(const std::string& name) {
  std::string shown;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value keeps UTF-8 bytes from 0x80 up out of the control range, where a signed
    // char would be negative and count as below 0x20.
    if (u < 0x20 || u == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Fixed(double value, int decimals) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string ChannelsText(int channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + " channels";
}

}  // namespace setstool
