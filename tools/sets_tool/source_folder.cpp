// A kit in a folder with its sub-folders: entries are read where they are.
#include <algorithm>
#include <functional>

#include "fs/files.h"
#include "fs/fs.h"
#include "source_rules.h"

namespace setstool {
namespace {

// Deeper than this, a folder is taken for a loop of links and not walked further.
constexpr int kMaxDepth = 24;

// Entry paths are kept relative to top_, so top_ followed by an entry gives the file on disk. List
// must succeed before the other methods are of use: it fills entries_ and settles top_.
class FolderSource : public KitSource {
 public:
  FolderSource(std::string path, std::string top) : path_(std::move(path)), top_(std::move(top)) {}

  bool List(std::string* error) {
    std::vector<SourceEntry> all;
    if (!Walk("", 0, &all, error)) return false;
    std::sort(all.begin(), all.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.path < b.path; });
    std::vector<std::string> paths;
    for (const SourceEntry& entry : all) paths.push_back(entry.path);
    const std::size_t top = TopLength(paths);
    top_ = path_ + "/" + (paths.empty() ? std::string() : paths.front().substr(0, top));
    // All paths share these first characters, so cutting them off keeps the sorted order that
    // Fetch searches by. With "Kit/a.wav" and "Kit/kit.xml", top is 4, top_ ends in "/Kit/" and
    // the entries become "a.wav" and "kit.xml".
    for (SourceEntry& entry : all) entry.path.erase(0, top);
    entries_ = std::move(all);
    return true;
  }

  std::string KitName() const override { return KitNameOf(path_); }
  const std::vector<SourceEntry>& Entries() const override { return entries_; }

  std::optional<std::string> ReadText(const std::string& entry, std::string* error) const override {
    const std::string path = top_ + entry;
    const fs::PathKind kind = fs::KindOf(path);
    if (kind.kind != fs::Kind::kFile) {
      *error = path + ": no such file";
      return std::nullopt;
    }
    if (kind.size >= kSmallTextBytes) {
      *error = path + ": too large for a kit file (1 MiB or more)";
      return std::nullopt;
    }
    const std::string why = fs::WhyUnreadable(path);
    if (!why.empty()) {
      *error = path + ": " + why;
      return std::nullopt;
    }
    // The file may have grown since its size was taken, so the read is capped and its length
    // tested again. A text that fills the cap may have been cut short and is refused.
    std::string text = fs::ReadStart(path, kSmallTextBytes);
    if (text.size() >= kSmallTextBytes) {
      *error = path + ": too large for a kit file (1 MiB or more)";
      return std::nullopt;
    }
    return text;
  }

  std::optional<std::map<std::string, std::string>> Fetch(const std::set<std::string>& entries,
                                                          const std::string& /*scratch*/,
                                                          std::string* error) override {
    // Nothing is copied: the paths handed back are the kit's own files, so the scratch folder is
    // not needed. One unknown entry fails the whole call.
    std::map<std::string, std::string> paths;
    for (const std::string& entry : entries) {
      const auto at = std::lower_bound(
          entries_.begin(), entries_.end(), entry,
          [](const SourceEntry& e, const std::string& path) { return e.path < path; });
      if (at == entries_.end() || at->path != entry) {
        *error = top_ + entry + ": not a file of the kit";
        return std::nullopt;
      }
      paths[entry] = top_ + entry;
    }
    return paths;
  }

  std::string Shown(const std::string& entry) const override { return top_ + entry; }

 private:
  // Adds the files kept under `relative` ("" or "Sub/Folder/") to `all`.
  bool Walk(const std::string& relative, int depth, std::vector<SourceEntry>* all,
            std::string* error) {
    const std::string folder = path_ + "/" + relative;
    fs::Directory* dir = fs::OpenDirectory(folder);
    if (dir == nullptr) {
      *error = folder + ": cannot be read";
      return false;
    }
    // The names are gathered and the folder closed before a sub-folder is entered, so the
    // recursion holds one open directory at a time, however deep it goes.
    std::vector<std::string> names;
    for (std::string name = fs::NextEntry(dir); !name.empty(); name = fs::NextEntry(dir)) {
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    fs::CloseDirectory(dir);
    for (const std::string& name : names) {
      const std::string path = relative + name;
      if (IsMetadataPath(path)) continue;
      const fs::PathKind kind = fs::KindOf(path_ + "/" + path);
      // The root is depth 0, so sub-folders down to level 24 are walked and a deeper one is passed
      // over without an error. A sub-folder that cannot be opened fails the whole walk.
      if (kind.kind == fs::Kind::kFolder && depth < kMaxDepth) {
        if (!Walk(path + "/", depth + 1, all, error)) return false;
      } else if (kind.kind == fs::Kind::kFile && IsKept(path, kind.size)) {
        all->push_back({path, kind.size, IsSoundName(path)});
      }
    }
    return true;
  }

  std::string path_;  // the folder, without a trailing "/"
  std::string top_;   // the kit's top, ending in "/"
  std::vector<SourceEntry> entries_;
};

}  // namespace

std::unique_ptr<KitSource> OpenFolderSource(const std::string& path, std::string* error) {
  // Trailing separators are dropped because the class adds its own "/" when joining: "Rock//"
  // becomes "Rock". The size test keeps a lone "/" from becoming empty.
  std::string folder = path;
  while (folder.size() > 1 && fs::EndsInSeparator(folder)) folder.pop_back();
  auto source = std::make_unique<FolderSource>(folder, folder + "/");
  if (!source->List(error)) return nullptr;
  return source;
}

}  // namespace setstool
