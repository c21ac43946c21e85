/*
 * Decides from names and sizes what belongs to a kit, and picks the reader for a path. The archive
 * source runs IsMetadataPath and IsKept on members as it lists them, then TopLength on the kept
 * paths to drop a shared top folder. KitSource::Open asks the file system what the path is before
 * it hands over to the folder or archive source. No state is kept between calls.
 */
#include "source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "fs/files.h"
#include "source_rules.h"

namespace setstool {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The extension of a name's last part, lower case, without the dot; empty when there is none.
std::string Extension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "kit.v2/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(std::string_view(name).substr(dot + 1));
}

bool OneOf(const std::string& word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

bool IsSoundName(const std::string& name) {
  return OneOf(Extension(name), {"wav", "wave", "flac", "aif", "aiff", "aifc", "ogg", "oga", "opus",
                                 "mp3", "w64", "caf", "rf64", "snd", "au"});
}

bool IsKitTextName(const std::string& name) {
  return OneOf(Extension(name), {"xml", "sfz", "sfzh", "txt"});
}

bool IsMetadataPath(const std::string& path) {
  std::size_t start = 0;
  // Tests every part of the path, so a sound inside a "__MACOSX" folder counts as metadata too. A
  // trailing slash yields one empty last part, which matches nothing.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view name = std::string_view(path).substr(start, end - start);
    const std::string lower = Lower(name);
    if (name.substr(0, 2) == "._" || lower == "__macosx" || lower == ".ds_store" ||
        lower == "thumbs.db") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool IsKept(const std::string& path, std::uint64_t size) {
  if (IsMetadataPath(path)) return false;
  // The size limit applies to text alone, and a text of exactly kSmallTextBytes is left out.
  return IsSoundName(path) || (IsKitTextName(path) && size < kSmallTextBytes);
}

std::size_t TopLength(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  const std::size_t slash = paths.front().find('/');
  if (slash == std::string::npos) return 0;
  // The slash is part of the comparison, so "Kit/" does not match "Kit2/a.wav". It also counts in
  // the result: "Kit/a.wav" and "Kit/b/c.wav" give 4, and cutting 4 characters leaves "a.wav" and
  // "b/c.wav".
  const std::string_view folder = std::string_view(paths.front()).substr(0, slash + 1);
  for (const std::string& path : paths) {
    if (std::string_view(path).substr(0, folder.size()) != folder) return 0;
  }
  return folder.size();
}

std::string KitNameOf(const std::string& path) {
  std::string name = path;
  while (!name.empty() && fs::EndsInSeparator(name)) name.pop_back();
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  static const std::array<std::string_view, 10> kArchiveEndings = {
      ".tar.gz", ".tar.xz", ".tar.zst", ".tar.bz2", ".h2drumkit",
      ".zip",    ".tgz",    ".txz",     ".7z",      ".tar"};
  const std::string lower = Lower(name);
  for (const std::string_view ending : kArchiveEndings) {
    // A name that is nothing but an ending, such as ".zip", stays whole rather than becoming
    // empty. One ending at most comes off: "a.zip.tar" gives "a.zip".
    if (lower.size() > ending.size() && lower.ends_with(ending)) {
      return name.substr(0, name.size() - ending.size());
    }
  }
  return name;
}

std::unique_ptr<KitSource> KitSource::Open(const std::string& path, std::string* error) {
  const fs::PathKind kind = fs::KindOf(path);
  switch (kind.kind) {
    case fs::Kind::kFolder:
      return OpenFolderSource(path, error);
    case fs::Kind::kFile:
      return OpenArchiveSource(path, error);
    case fs::Kind::kNothing:
    // A link whose target is gone gets the same message as a path that does not exist.
    case fs::Kind::kLinkToNothing:
      *error = path + ": no such folder or archive";
      return nullptr;
    case fs::Kind::kUnreachable:
      *error = path + ": " + kind.error;
      return nullptr;
    case fs::Kind::kOther:
      break;
  }
  *error = path + ": neither a folder nor an archive";
  return nullptr;
}

}  // namespace setstool
