/*
 * Builds archives on disk through libarchive. The form picks the container and the compression,
 * then each member goes out as a header followed by its bytes, if it has data, and the archive is
 * closed. Packing a folder first reads its files into memory as a list of members, then goes down
 * the same path. Failures are gtest's fatal assertions, which return from the writing function
 * alone, so the calling test runs on.
 */
#include "archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <locale.h>
#endif

#include "fixtures.h"
#ifdef _WIN32
#include "text/utf16_win32.h"
#endif

namespace setsfixtures {
namespace {

// Goes down the tree depth first, building two paths side by side: where the file lies on disk and
// what it is called in the archive. Folders get no member of their own, so an empty one leaves no
// trace.
void AddBelow(const std::string& folder, const std::string& inArchive, std::vector<Member>* members) {
  for (const std::string& name : Entries(folder)) {
    const std::string path = folder + "/" + name;
    if (IsFile(path)) {
      members->emplace_back(inArchive + "/" + name, ReadFile(path));
    } else {
      AddBelow(path, inArchive + "/" + name, members);
    }
  }
}

}  // namespace

// The members' names are UTF-8: on Linux libarchive's writer spells them in a UTF-8 locale alone
// (the tests run in "C").
void WriteArchive(const std::string& path, Form form, const std::vector<Member>& members) {
#ifndef _WIN32
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  ASSERT_NE(utf8, locale_t{});
  const locale_t previous = uselocale(utf8);
  // The locale is the thread's, and a failed ASSERT below returns early, so a destructor puts the
  // old one back on each way out. It is switched back before the new one is freed, since a locale
  // in use must not be freed.
  struct Restore {
    locale_t previous, utf8;
    ~Restore() {
      uselocale(previous);
      freelocale(utf8);
    }
  } restore{previous, utf8};
#endif
  archive* a = archive_write_new();
  switch (form) {
    case Form::kZip:
      archive_write_set_format_zip(a);
      break;
    case Form::k7z:
      archive_write_set_format_7zip(a);
      break;
    case Form::kTarGz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
    case Form::kGnuTarGz:
      archive_write_set_format_gnutar(a);
      archive_write_add_filter_gzip(a);
      archive_write_set_format_option(a, "gnutar", "hdrcharset", "UTF-8");
      break;
    case Form::kTarXz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_xz(a);
      break;
    case Form::kTarZst:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_zstd(a);
      break;
    case Form::kTar:
      archive_write_set_format_pax_restricted(a);
      break;
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const Member& m : members) {
    archive_entry* entry = archive_entry_new();
#ifdef _WIN32
    // On Windows the 7z writer spells names right only from wide characters.
    archive_entry_copy_pathname_w(entry, text::Utf16(m.name).c_str());
#else
    archive_entry_set_pathname_utf8(entry, m.name.c_str());
#endif
    archive_entry_set_perm(entry, 0644);
    switch (m.kind) {
      case Member::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(m.data.size()));
        break;
      case Member::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Member::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, m.target.c_str());
        break;
      case Member::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, m.target.c_str());
        break;
      case Member::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    // libarchive's codes fall as they get worse, so a warning still passes here and only a failed
    // or fatal header stops the test.
    ASSERT_GE(archive_write_header(a, entry), ARCHIVE_WARN) << archive_error_string(a);
    if (!m.data.empty()) {
      ASSERT_EQ(archive_write_data(a, m.data.data(), m.data.size()),
                static_cast<la_ssize_t>(m.data.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
}

// The top folder is the last part of the path: "/tmp/a/Rock" gives "Rock". Without a slash,
// rfind's npos plus one wraps to 0 and the whole string is kept.
void PackFolder(const std::string& path, Form form, const std::string& folder) {
  std::vector<Member> members;
  AddBelow(folder, folder.substr(folder.rfind('/') + 1), &members);
  WriteArchive(path, form, members);
}

}  // namespace setsfixtures
