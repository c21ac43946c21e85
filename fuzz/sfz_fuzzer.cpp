// The SFZ reader over arbitrary text: whatever a kit's .sfz files hold, reading them either
// refuses them with one printable line or gives sounds of entries the kit holds, with keys,
// velocity tops, takes and gains in their ranges, and problems of one printable line each.
//
// The input is the kit's .sfz files separated by NUL bytes: kit.sfz, then 1.sfz, 2.sfz, ...
// (which kit.sfz may #include).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit_file_checks.h"
#include "kit_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> texts;
  std::size_t start = 0;
  for (int file = 0; start <= input.size(); ++file) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    texts[file == 0 ? "kit.sfz" : std::to_string(file) + ".sfz"] = input.substr(start, end - start);
    start = end + 1;
  }
  std::vector<setstool::SourceEntry> entries = {
      {"kick.wav", 1, true}, {"Samples/Snare 1.wav", 1, true}, {"samples/hat.flac", 1, true}};
  for (const auto& [entry, text] : texts) entries.push_back({entry, text.size(), false});
  const setstool::TextReader read = [&](const std::string& entry, std::string* error)
      -> std::optional<std::string> {
    const auto it = texts.find(entry);
    if (it == texts.end()) {
      *error = "cannot be read";
      return std::nullopt;
    }
    return it->second;
  };

  std::string error;
  const auto catalogue = setstool::ReadSfzKit("kit.sfz", read, entries, &error);
  kitchecks::CheckReading(catalogue, error, entries);
  // Every region has a velocity range and a place among its takes.
  if (!catalogue) return 0;
  for (const setstool::KitSound& sound : catalogue->sounds) {
    if (!sound.velocityTop || sound.take < 0) std::abort();
  }
  return 0;
}
