#pragma once
// The names of work folders and their marks (see work_folders.h), alike on every system.
#include <random>
#include <set>
#include <string>

#include "fs/fs.h"

namespace fs::work {

inline constexpr const char* kMarkSuffix = ".lock";
inline constexpr std::size_t kRandomLength = 6;

inline std::string RandomName(const std::string& prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = prefix;
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kLetters[letter(pick)];
  return name;
}

// The work folder's name that `entry` (a folder's or a mark's) belongs to, or the empty text when
// the entry is no work folder's of that prefix.
inline std::string FolderNameOf(const std::string& entry, const std::string& prefix) {
  std::string name = entry;
  const std::string suffix = kMarkSuffix;
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(),
                                                  suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0) {
    return {};
  }
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  }
  return name;
}

// The names of the work folders of that prefix in `parent` (ending in a separator), each once
// whether its folder, its mark or both are there.
inline std::set<std::string> FolderNamesIn(const std::string& parent, const std::string& prefix) {
  std::set<std::string> names;
  Directory* dir = OpenDirectory(parent);
  for (std::string entry; dir != nullptr && !(entry = NextEntry(dir)).empty();) {
    if (std::string name = FolderNameOf(entry, prefix); !name.empty()) names.insert(name);
  }
  CloseDirectory(dir);
  return names;
}

}  // namespace fs::work
