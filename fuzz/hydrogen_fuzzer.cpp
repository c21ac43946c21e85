// The Hydrogen reader over arbitrary bytes as drumkit.xml: reading either refuses it with one
// printable line or gives sounds of entries the kit holds, with keys, velocity tops and gains in
// their ranges, and problems of one printable line each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit_file_checks.h"
#include "kit_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  const std::vector<setstool::SourceEntry> entries = {{"Kit/drumkit.xml", size, false},
                                                      {"Kit/Kick.wav", 1, true},
                                                      {"Kit/samples/Snare 1.wav", 1, true},
                                                      {"Kit/hat.flac", 1, true}};
  std::string error;
  const auto catalogue = setstool::ReadHydrogenKit("Kit/drumkit.xml", xml, entries, &error);
  kitchecks::CheckReading(catalogue, error, entries);
  return 0;
}
