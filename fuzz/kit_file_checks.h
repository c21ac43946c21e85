#pragma once
// What every kit-file reader promises whatever it is given: a refusal of one printable line, or
// sounds of entries the kit holds with keys, velocity tops and gains in their ranges, and
// problems of one printable line each. A broken promise aborts, for the fuzzer to keep.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit_files.h"

namespace kitchecks {

// One line with no control character in it (a NUL, an escape, a line break).
inline bool OneLine(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

inline void CheckReading(const std::optional<setstool::Catalogue>& catalogue,
                         const std::string& error,
                         const std::vector<setstool::SourceEntry>& entries) {
  if (!catalogue) {
    if (error.empty() || !OneLine(error)) std::abort();
    return;
  }
  for (const setstool::KitSound& sound : catalogue->sounds) {
    bool held = false;
    for (const auto& entry : entries) held = held || (entry.sound && entry.path == sound.entry);
    if (!held) std::abort();
    if (sound.key && (*sound.key < 0 || *sound.key > 127)) std::abort();
    if (sound.velocityTop && (*sound.velocityTop < 0 || *sound.velocityTop > 1)) std::abort();
    if (!std::isfinite(sound.gain) || sound.gain < 0) std::abort();
  }
  for (const std::string& problem : catalogue->problems) {
    if (!OneLine(problem)) std::abort();
  }
}

}  // namespace kitchecks
