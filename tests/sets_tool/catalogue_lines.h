#pragma once
// The kit-file readers' tests see a catalogue as lines of text, one per sound:
//   "entry | instrument | key 36 | top 0.500 | take 0 | gain 1.000"
// with "-" where the kit file says nothing, so a table of cases states a whole kit at a glance.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue.h"
#include "source.h"

namespace kitlines {

// The entries of a kit: sound entries are those named .wav or .flac.
inline std::vector<setstool::SourceEntry> Entries(const std::vector<std::string>& paths) {
  std::vector<setstool::SourceEntry> entries;
  for (const std::string& path : paths) {
    const bool sound = path.ends_with(".wav") || path.ends_with(".flac");
    entries.push_back({path, 1000, sound});
  }
  return entries;
}

inline std::string Line(const setstool::KitSound& sound) {
  char top[32] = "-";
  if (sound.velocityTop) std::snprintf(top, sizeof top, "%.3f", *sound.velocityTop);
  char gain[32];
  std::snprintf(gain, sizeof gain, "%.3f", sound.gain);
  return sound.entry + " | " + sound.instrument + " | key " +
         (sound.key ? std::to_string(*sound.key) : "-") + " | top " + top + " | take " +
         std::to_string(sound.take) + " | gain " + gain;
}

inline std::vector<std::string> Lines(const setstool::Catalogue& catalogue) {
  std::vector<std::string> lines;
  for (const setstool::KitSound& sound : catalogue.sounds) lines.push_back(Line(sound));
  return lines;
}

}  // namespace kitlines
