// The Hydrogen reader over arbitrary bytes as drumkit.xml: reading either refuses it with one
// printable line or gives sounds of entries the kit holds, with keys, velocity tops and gains in
// their ranges, and problems of one printable line each.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit_files.h"

namespace {

// One line with no control character in it (a NUL, an escape, a line break).
bool OneLine(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  const std::vector<setstool::SourceEntry> entries = {{"Kit/drumkit.xml", size, false},
                                                      {"Kit/Kick.wav", 1, true},
                                                      {"Kit/samples/Snare 1.wav", 1, true},
                                                      {"Kit/hat.flac", 1, true}};
  std::string error;
  const auto catalogue = setstool::ReadHydrogenKit("Kit/drumkit.xml", xml, entries, &error);
  if (!catalogue) {
    if (error.empty() || !OneLine(error)) std::abort();
    return 0;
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
  return 0;
}
