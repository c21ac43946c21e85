/*
 * Chooses the file that describes a kit, lists the sounds of a kit without one, and resolves
 * sample paths against the kit's entries. Each public function scans the entry list it is given
 * and keeps no state between calls. Sample paths are reduced to plain names by Normalised before
 * they are compared, so entry paths must already be in that form to match.
 */
#include "kit_files.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace setstool {

namespace {

// The cast matters: std::tolower is undefined for a negative char other than EOF, and bytes of
// non-ASCII names can be negative.
char LowerAscii(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

// "a/b/../c/./d" -> "a/c/d"; nothing when ".." climbs above the top or nothing is left.
std::optional<std::string> Normalised(const std::string& path) {
  std::vector<std::string_view> names;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Doubled, leading and trailing slashes give empty names, which are dropped like ".".
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // In "a/../../b" the first ".." removes "a" and the second finds nothing left, so the whole
      // path is refused.
      if (names.empty()) return std::nullopt;
      names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  std::string joined;
  for (const std::string_view name : names) {
    if (!joined.empty()) joined += '/';
    joined += name;
  }
  return joined;
}

std::size_t Depth(const std::string& entry) {
  return static_cast<std::size_t>(std::count(entry.begin(), entry.end(), '/'));
}

}  // namespace

Catalogue ReadPlainKit(const std::vector<SourceEntry>& entries) {
  Catalogue catalogue;
  catalogue.format = "folder of sounds";
  for (const SourceEntry& entry : entries) {
    if (!entry.sound) continue;
    KitSound sound;
    sound.entry = entry.path;
    catalogue.sounds.push_back(sound);
  }
  return catalogue;
}

std::optional<std::string> FindKitFile(const std::vector<SourceEntry>& entries) {
  for (const SourceEntry& entry : entries) {
    // The whole path is compared, so "Kit/drumkit.xml" does not count.
    if (SameIgnoringCase(entry.path, "drumkit.xml")) return entry.path;
  }
  const SourceEntry* best = nullptr;
  for (const SourceEntry& entry : entries) {
    if (!EndsWithIgnoringCase(entry.path, ".sfz")) continue;
    // Depth counts slashes: "z.sfz" (0) beats "a/a.sfz" (1). The path breaks ties, so the result
    // does not depend on the order of the entries.
    if (best == nullptr || Depth(entry.path) < Depth(best->path) ||
        (Depth(entry.path) == Depth(best->path) && entry.path < best->path)) {
      best = &entry;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->path;
}

std::optional<std::string> FindSampleEntry(const std::string& folder, const std::string& relative,
                                           const std::vector<SourceEntry>& entries) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', '/');
  // An absolute path ("/...", "C:...") names a file outside the kit.
  if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':')) return std::nullopt;
  // ".." may leave `folder` but not the kit: "Kit" with "..\Samples\kick.wav" gives
  // "Samples/kick.wav".
  const auto wanted = Normalised(folder.empty() ? path : folder + "/" + path);
  if (!wanted) return std::nullopt;
  // The exact pass covers all entries before case is ignored, so "kick.wav" is not taken for a
  // "Kick.wav" listed earlier.
  for (const SourceEntry& entry : entries) {
    if (entry.path == *wanted) return entry.path;
  }
  for (const SourceEntry& entry : entries) {
    if (SameIgnoringCase(entry.path, *wanted)) return entry.path;
  }
  return std::nullopt;
}

}  // namespace setstool
