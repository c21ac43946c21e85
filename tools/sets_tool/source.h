#pragma once
// Where a kit comes from, as it was downloaded: a folder (with its sub-folders) or an archive
// (.zip, .h2drumkit, .tar.gz, .tar.xz, .tar.zst, .7z and the other forms libarchive reads). The
// rest of the import sees only entries: paths relative to the kit's top with "/" between names.
// Metadata that is not sound (names beginning with "._", "__MACOSX/", ".DS_Store", "Thumbs.db")
// never becomes an entry.
//
// An archive is read as a stream, never unpacked whole and never held whole in memory: opening it
// lists its entries and keeps its small text files (the kit files); Fetch then streams only the
// chosen sounds into a folder of the caller's. Entries that would climb out (an absolute path,
// ".."), links of either kind, and members or archives that would expand past kMaxExpandedBytes or
// kMaxExpansionRatio times their compressed size are refused here and nowhere else: an entry
// that would climb out or is a link never becomes an entry and is told in Problems(); a bomb fails
// the whole Open or Fetch.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace setstool {

inline constexpr std::uint64_t kMaxExpandedBytes = std::uint64_t{4} << 30;
inline constexpr std::uint64_t kMaxExpansionRatio = 1000;

struct SourceEntry {
  std::string path;        // relative to the kit's top, "/" between names
  std::uint64_t size = 0;  // expanded size, as the folder or the archive states it
  bool sound = false;      // named like a sound file (see IsSoundName)
};

// Whether a file's name says it holds sound (.wav, .flac, .aif(f), .ogg, .opus, .mp3, ...; any
// case).
bool IsSoundName(const std::string& name);

// Text files smaller than this are the kit's small text files (kit files, included .sfz files),
// kept in memory when the kit is an archive.
inline constexpr std::uint64_t kSmallTextBytes = std::uint64_t{1} << 20;

class KitSource {
 public:
  virtual ~KitSource() = default;

  // The kit at `path`: a folder or an archive. Nothing, with `error` set to one line naming the
  // file and what is wrong, when it is neither or cannot be read: "KIT: no such folder or
  // archive", "ARCHIVE: not an archive this tool reads (...)", "ARCHIVE: damaged or truncated:
  // ...", "ARCHIVE: member: refused: expands more than 1000 times the archive's compressed bytes,
  // as an archive bomb does". Refused members that do not fail it are in Problems().
  static std::unique_ptr<KitSource> Open(const std::string& path, std::string* error);

  // The kit's name for a set made from it: the folder's or the archive's name without its
  // extensions ("Studio Kit.tar.gz" -> "Studio Kit").
  virtual std::string KitName() const = 0;

  // Every entry, in a stable order (sorted by path). The kit's top is the folder or the archive's
  // root, or its one folder when the root holds nothing else.
  virtual const std::vector<SourceEntry>& Entries() const = 0;

  // A small text file of the kit (a kit file, an included .sfz): its bytes, or nothing with
  // `error` set when it is not there, is not small (1 MiB or more) or cannot be read. An
  // archive's come from memory.
  virtual std::optional<std::string> ReadText(const std::string& entry,
                                              std::string* error) const = 0;

  // Makes the entries readable as files on disk: entry -> path. A folder's entries are read where
  // they are; an archive's are streamed into `scratch` (an empty folder of the caller's, ending
  // in "/"), in one pass over the archive that ends after the last of them, as files named here
  // (the member's place in the archive and its extension: "17.wav"). Ask for everything needed in
  // one call: each call is a pass (for a tar.* or a 7z one that decompresses up to the last entry
  // asked for; a zip seeks to each). Nothing, with `error` set to one line, when any of them
  // cannot be had (not an entry, a damaged archive, a bomb); what was written by then stays in
  // `scratch` for the caller to remove.
  virtual std::optional<std::map<std::string, std::string>> Fetch(
      const std::set<std::string>& entries, const std::string& scratch,
      std::string* error) = 0;

  // How an entry is shown in messages: its path on disk for a folder, "ARCHIVE: member" for an
  // archive (the member's path as the archive has it, the kit's top folder included).
  virtual std::string Shown(const std::string& entry) const = 0;

  // The archive's members that were refused and left out of the entries, each told once as one
  // line for the user: "ARCHIVE: member: refused: climbs out of the archive" (the member's path as
  // the archive has it). Empty for a folder.
  const std::vector<std::string>& Problems() const { return problems_; }

 protected:
  std::vector<std::string> problems_;
};

}  // namespace setstool
