// A kit in an archive, read through libarchive as a stream: one pass lists the members and keeps
// the small text files in memory, and each Fetch is one more pass that streams the chosen members
// into files of the scratch folder, named here (a number and the member's extension), so that no
// member's path ever decides where anything is written.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>

#include "fs/files.h"
#include "source_rules.h"
#ifdef _WIN32
#include "text/utf16_win32.h"
#else
#include <locale.h>
#endif

namespace setstool {
namespace {

// What is read from the archive's file at a time.
constexpr std::size_t kReadBlockBytes = std::size_t{1} << 18;

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

File CreateFile(const std::string& path) {
#ifdef _WIN32
  return File(_wfopen(text::Utf16(path).c_str(), L"wb"));
#else
  return File(std::fopen(path.c_str(), "wb"));
#endif
}

// Moves on to `offset` in a file being written (past a sparse member's hole).
bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::string LibarchiveSays(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "an unknown error";
}

// A member's path as the archive stores it ("\" read as "/"), and whether it stays inside the
// archive: no leading "/", no drive letter, no ".." name. The clean path drops "." names and
// empty ones.
struct MemberPath {
  std::string raw, clean;
  bool inside = true;
};
MemberPath PathOf(archive_entry* entry) {
  MemberPath path;
#ifdef _WIN32
  // libarchive keeps names as wide characters on Windows.
  if (const wchar_t* wide = archive_entry_pathname_w(entry))
    path.raw = text::Utf8(wide, wcslen(wide));
#endif
  if (path.raw.empty()) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* native = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
    path.raw = native != nullptr ? native : "";
  }
  // libarchive gives "\\" as "/" on Windows and as it is elsewhere: shown as "/" everywhere.
  std::replace(path.raw.begin(), path.raw.end(), '\\', '/');
  const std::string& slashed = path.raw;
  if (slashed.empty() || slashed.front() == '/' ||
      (slashed.size() >= 2 && slashed[1] == ':' &&
       std::isalpha(static_cast<unsigned char>(slashed[0])))) {
    path.inside = false;
  }
  std::size_t start = 0;
  while (start <= slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    const std::string name = slashed.substr(start, end - start);
    if (name == "..") path.inside = false;
    if (!name.empty() && name != ".") path.clean += (path.clean.empty() ? "" : "/") + name;
    start = end + 1;
  }
  return path;
}

// Why a member is refused and left out, or nothing when it may become an entry.
std::optional<std::string> Refusal(archive_entry* entry, const MemberPath& path) {
  if (!path.inside) return "climbs out of the archive";
  if (archive_entry_hardlink(entry) != nullptr) return "a hard link, which is never followed";
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFLNK || archive_entry_symlink(entry) != nullptr) {
    return "a symbolic link, which is never followed";
  }
  if (type != AE_IFREG) return "a device, a pipe or a socket, not a file";
  return std::nullopt;
}

// libarchive spells members' names through the C library's locale, which is "C" in this program
// (it never sets one), where a name outside ASCII cannot be spelt and its member would be lost:
// while a pass runs, its thread reads names in a UTF-8 locale. Windows spells them through its
// wide-character API anyway.
class Utf8Names {
#ifndef _WIN32
 public:
  Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_ != locale_t{}) previous_ = uselocale(utf8_);
  }
  ~Utf8Names() {
    if (utf8_ == locale_t{}) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
#endif
};

// One pass over an archive: its reader, and the bytes expanded so far, held against the limits.
class Pass {
 public:
  Pass(std::string shown) : shown_(std::move(shown)) {}

  bool Open(const std::string& path, std::string* error) {
    reader_.reset(archive_read_new());
    archive_read_support_filter_all(reader_.get());
    archive_read_support_format_all(reader_.get());
    // Names in a plain tar header are bytes in the packing system's spelling, UTF-8 nowadays
    // (Windows would read them in its ANSI code page).
    archive_read_set_format_option(reader_.get(), "tar", "hdrcharset", "UTF-8");
#ifdef _WIN32
    const int opened =
        archive_read_open_filename_w(reader_.get(), text::Utf16(path).c_str(), kReadBlockBytes);
#else
    const int opened = archive_read_open_filename(reader_.get(), path.c_str(), kReadBlockBytes);
#endif
    if (opened != ARCHIVE_OK) {
      const std::string why = fs::WhyUnreadable(path);
      *error =
          shown_ + ": " +
          (why.empty() ? "not an archive this tool reads (" + LibarchiveSays(reader_.get()) + ")"
                       : why);
      return false;
    }
    return true;
  }

  // The next member's header, or nothing at the end (`error` empty) or on a failure.
  archive_entry* Next(std::string* error) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader_.get(), &entry);
    if (read == ARCHIVE_EOF) return nullptr;
    if (read < ARCHIVE_WARN) {
      *error = shown_ + ": damaged or truncated: " + LibarchiveSays(reader_.get());
      return nullptr;
    }
    return entry;
  }

  // Streams the current member's bytes to `sink` (given each piece and its offset in the member).
  bool Stream(const std::string& member,
              const std::function<bool(const void*, std::size_t, std::uint64_t)>& sink,
              std::string* error) {
    std::uint64_t end = 0;
    for (;;) {
      const void* data = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int read = archive_read_data_block(reader_.get(), &data, &size, &offset);
      if (read == ARCHIVE_EOF) return true;
      if (read < ARCHIVE_WARN) {
        *error =
            shown_ + ": " + member + ": damaged or truncated: " + LibarchiveSays(reader_.get());
        return false;
      }
      const std::uint64_t piece_end = static_cast<std::uint64_t>(offset) + size;
      if (piece_end > end) {
        expanded_ += piece_end - end;
        end = piece_end;
      }
      if (end > kMaxExpandedBytes) {
        *error = Bomb(member, "expands past 4 GiB");
        return false;
      }
      const auto compressed = static_cast<std::uint64_t>(archive_filter_bytes(reader_.get(), -1));
      if (expanded_ > kMaxExpansionRatio * std::max<std::uint64_t>(compressed, 1)) {
        *error = Bomb(member, "expands more than " + std::to_string(kMaxExpansionRatio) +
                                  " times the archive's compressed bytes");
        return false;
      }
      if (!sink(data, size, static_cast<std::uint64_t>(offset))) {
        *error = shown_ + ": " + member + ": cannot be written out";
        return false;
      }
    }
  }

  std::string Bomb(const std::string& member, const std::string& what) const {
    return shown_ + ": " + member + ": refused: " + what + ", as an archive bomb does";
  }

 private:
  std::string shown_;
  Utf8Names names_;  // before the reader, which it outlives
  Reader reader_;
  std::uint64_t expanded_ = 0;
};

class ArchiveSource : public KitSource {
 public:
  explicit ArchiveSource(std::string path) : path_(std::move(path)) {}

  bool List(std::string* error) {
    Pass pass(path_);
    if (!pass.Open(path_, error)) return false;
    std::set<std::string> told, seen;
    std::vector<Member> kept;
    error->clear();
    for (std::uint64_t index = 0;; ++index) {
      archive_entry* entry = pass.Next(error);
      if (entry == nullptr) {
        if (!error->empty()) return false;
        break;
      }
      if (archive_entry_filetype(entry) == AE_IFDIR) continue;
      const MemberPath path = PathOf(entry);
      if (IsMetadataPath(path.clean)) continue;
      if (const auto refusal = Refusal(entry, path)) {
        const std::string line = path_ + ": " + path.raw + ": refused: " + *refusal;
        if (told.insert(line).second) problems_.push_back(line);
        continue;
      }
      const std::uint64_t stated = archive_entry_size_is_set(entry)
                                       ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                       : 0;
      if (stated > kMaxExpandedBytes) {
        *error = pass.Bomb(path.raw, "says it expands past 4 GiB");
        return false;
      }
      if (!IsKept(path.clean, stated) || !seen.insert(path.clean).second) continue;
      Member member{index, path.clean, path.raw, stated, IsSoundName(path.clean), {}};
      if (!member.sound) {
        std::string text;
        bool small = true;  // false when the header understated the size
        const bool read = pass.Stream(
            path.raw,
            [&text, &small](const void* data, std::size_t size, std::uint64_t offset) {
              small = small && offset + size < kSmallTextBytes;
              if (!small) return true;
              text.resize(std::max<std::size_t>(text.size(), offset + size));
              std::copy_n(static_cast<const char*>(data), size, text.begin() + offset);
              return true;
            },
            error);
        if (!read) return false;
        if (!small) continue;
        member.size = text.size();
        member.text = std::move(text);
      }
      kept.push_back(std::move(member));
    }
    std::sort(kept.begin(), kept.end(),
              [](const Member& a, const Member& b) { return a.path < b.path; });
    std::vector<std::string> paths;
    for (const Member& member : kept) paths.push_back(member.path);
    const std::size_t top = TopLength(paths);
    for (Member& member : kept) {
      member.path.erase(0, top);
      entries_.push_back({member.path, member.size, member.sound});
    }
    members_ = std::move(kept);
    return true;
  }

  std::string KitName() const override { return KitNameOf(path_); }
  const std::vector<SourceEntry>& Entries() const override { return entries_; }

  std::optional<std::string> ReadText(const std::string& entry, std::string* error) const override {
    const Member* member = Find(entry);
    if (member == nullptr) {
      *error = Shown(entry) + ": no such file in the archive";
      return std::nullopt;
    }
    if (!member->text) {
      *error = Shown(entry) + ": not a small text file (less than 1 MiB)";
      return std::nullopt;
    }
    return member->text;
  }

  std::optional<std::map<std::string, std::string>> Fetch(const std::set<std::string>& entries,
                                                          const std::string& scratch,
                                                          std::string* error) override {
    std::map<std::uint64_t, const Member*> wanted;  // by the member's place in the archive
    for (const std::string& entry : entries) {
      const Member* member = Find(entry);
      if (member == nullptr) {
        *error = Shown(entry) + ": no such file in the archive";
        return std::nullopt;
      }
      wanted[member->index] = member;
    }
    std::map<std::string, std::string> paths;
    if (wanted.empty()) return paths;
    Pass pass(path_);
    if (!pass.Open(path_, error)) return std::nullopt;
    error->clear();
    for (std::uint64_t index = 0; !wanted.empty(); ++index) {
      archive_entry* header = pass.Next(error);
      if (header == nullptr) {
        if (error->empty()) *error = path_ + ": changed while it was read (members are missing)";
        return std::nullopt;
      }
      const auto at = wanted.find(index);
      if (at == wanted.end()) continue;
      const Member& member = *at->second;
      if (PathOf(header).raw != member.raw) {
        *error = path_ + ": changed while it was read (" + member.raw + " moved)";
        return std::nullopt;
      }
      const std::string file = scratch + FileName(member);
      File out = CreateFile(file);
      if (!out) {
        *error = file + ": cannot be created";
        return std::nullopt;
      }
      std::uint64_t at_byte = 0;
      std::FILE* f = out.get();
      const bool streamed = pass.Stream(
          member.raw,
          [f, &at_byte](const void* data, std::size_t size, std::uint64_t offset) {
            if (offset != at_byte && !SeekTo(f, offset)) return false;
            at_byte = offset + size;
            return std::fwrite(data, 1, size, f) == size;
          },
          error);
      if (!streamed) return std::nullopt;
      if (std::fclose(out.release()) != 0) {
        *error = file + ": cannot be written";
        return std::nullopt;
      }
      paths[member.path] = file;
      wanted.erase(at);
    }
    return paths;
  }

  std::string Shown(const std::string& entry) const override {
    const Member* member = Find(entry);
    return path_ + ": " + (member != nullptr ? member->raw : entry);
  }

 private:
  struct Member {
    std::uint64_t index = 0;  // its place among the archive's headers
    std::string path;         // relative to the kit's top
    std::string raw;          // as the archive has it
    std::uint64_t size = 0;
    bool sound = false;
    std::optional<std::string> text;  // a small text file's bytes
  };

  const Member* Find(const std::string& entry) const {
    const auto at =
        std::lower_bound(members_.begin(), members_.end(), entry,
                         [](const Member& m, const std::string& path) { return m.path < path; });
    return at != members_.end() && at->path == entry ? &*at : nullptr;
  }

  // The scratch file of a member: its place in the archive and its extension when that is plain.
  static std::string FileName(const Member& member) {
    std::string name = std::to_string(member.index);
    const std::size_t dot = member.path.find_last_of('.');
    const std::size_t slash = member.path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    const std::string extension = member.path.substr(dot + 1);
    const bool plain = !extension.empty() && extension.size() <= 8 &&
                       std::all_of(extension.begin(), extension.end(), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) != 0;
                       });
    return plain ? name + "." + extension : name;
  }

  std::string path_;
  std::vector<Member> members_;  // sorted by path
  std::vector<SourceEntry> entries_;
};

}  // namespace

std::unique_ptr<KitSource> OpenArchiveSource(const std::string& path, std::string* error) {
  auto source = std::make_unique<ArchiveSource>(path);
  if (!source->List(error)) return nullptr;
  return source;
}

}  // namespace setstool
