// Files and folders on Windows: every path goes through the wide-character API, so that names
// outside the ANSI code page are reached as they are.
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string_view>

#include "fs/files.h"
#include "fs/system_text_win32.h"
#include "fs/work_folder_name.h"
#include "text/utf16_win32.h"

namespace fs {
namespace {

using win32::ErrorText;
using win32::Wide;

// Names compared as the file system compares them: without regard to case, in every alphabet.
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // The lengths are passed because a view may end in the middle of a longer string, as in
  // IsInside. The function returns 0 when it fails and CSTR_EQUAL is not 0, so a failed comparison
  // counts as different names.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Errors that mean there is nothing at the path, including a name Windows cannot hold and a server
// that is not found. KindOf reports any other code as kUnreachable.
bool Missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH;
}

// Sharing everything lets others go on reading, writing and deleting the file while it is open
// here. Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so WhyUnreadable gives a
// reason for one and ReadStart returns nothing.
HANDLE OpenToRead(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

PathKind KindOf(const std::string& path) {
  PathKind k;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (!Missing(code)) {
      k.kind = Kind::kUnreachable;
      k.error = ErrorText(code);
    }
    return k;
  }
  // The attributes read so far describe the link itself. Opening it without
  // FILE_FLAG_OPEN_REPARSE_POINT follows it, and FILE_FLAG_BACKUP_SEMANTICS allows the target to
  // be a folder.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what it leads to.
    const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE) {
      k.kind = Kind::kLinkToNothing;
      return k;
    }
    const bool got = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!got) {
      k.kind = Kind::kLinkToNothing;
      return k;
    }
    // The target's values replace the link's, so the classification below serves both cases.
    data.dwFileAttributes = info.dwFileAttributes;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    k.kind = Kind::kFolder;
  } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    k.kind = Kind::kOther;
  } else {
    k.kind = Kind::kFile;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4,294,967,301 bytes.
    k.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }
  return k;
}

std::string WhyUnreadable(const std::string& path) {
  const HANDLE h = OpenToRead(path);
  if (h == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
  CloseHandle(h);
  return {};
}

std::string ReadStart(const std::string& path, std::size_t bytes) {
  std::string start;
  const HANDLE h = OpenToRead(path);
  if (h == INVALID_HANDLE_VALUE) return start;
  start.resize(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes - got, 1u << 20));
    // A failed read and the end of the file both stop the loop, and what was read before is kept;
    // the resize below drops the unused rest of the buffer.
    if (!ReadFile(h, start.data() + got, want, &n, nullptr) || n == 0) break;
    got += n;
  }
  CloseHandle(h);
  start.resize(got);
  return start;
}

std::string MakeTemporaryFolder(const std::string& parent, const std::string& prefix,
                                std::string* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = parent + work::RandomName(prefix);
    // Creating the folder is also the test whether the name is free, so no one can take it between
    // a check and the creation.
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
    const DWORD code = GetLastError();
    // Only a taken name is worth another attempt; a missing parent or a lack of permission would
    // fail for every name.
    if (code != ERROR_ALREADY_EXISTS) {
      *error = ErrorText(code);
      return {};
    }
  }
  *error = "no free name";
  return {};
}

std::string RemoveTree(const std::string& path) {
  std::error_code ec;
  // The path is built from wide text because std::filesystem would read a narrow string in the
  // ANSI code page.
  std::filesystem::remove_all(std::filesystem::path(Wide(path)), ec);
  return ec ? ec.message() : std::string();
}

std::string ParentFolder(const std::string& folder) {
  // "C:\sets\a\" becomes "C:/sets/a" and gives "C:/sets/"; "C:/sets" gives "C:/". "C:/" itself
  // loses its separator, is then a bare drive and gives the empty text.
  std::string p = folder;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // A root, a bare drive, or a share ("//server/share") has no parent to make folders in.
  if (p.empty() || p == "/" || (p.size() <= 2 && p.back() == ':') ||
      (p.size() == 3 && p[1] == ':')) {
    return {};
  }
  // Looks for a separator after the share's name: "//server/share" has none and gives the empty
  // text, while "//server/share/a" goes on and gives "//server/share/".
  if (p.rfind("//", 0) == 0 && p.find('/', p.find('/', 2) + 1) == std::string::npos) return {};
  const auto cut = p.rfind('/');
  if (cut == std::string::npos) return p.find(':') == std::string::npos ? "./" : std::string();
  return p.substr(0, cut + 1);
}

bool SameVolume(const std::string& a, const std::string& b) {
  const auto volume = [](const std::string& path, DWORD* serial) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; reading its attributes is
    // all the access needed here.
    const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    *serial = info.dwVolumeSerialNumber;
    return got;
  };
  DWORD sa = 0, sb = 0;
  return volume(a, &sa) && volume(b, &sb) && sa == sb;
}

MoveResult MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that exists.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return {Moved::kDone, {}};
  // Without MOVEFILE_COPY_ALLOWED a file is not copied to another volume: such a move fails and is
  // reported as kFailed.
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    return {Moved::kTargetExists, {}};
  }
  return {Moved::kFailed, ErrorText(code)};
}

MoveResult Exchange(const std::string&, const std::string&) { return {Moved::kUnsupported, {}}; }

bool IsInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const auto separators = [](std::wstring s) {
    for (wchar_t& c : s) c = c == L'/' ? L'\\' : c;
    return s;
  };
  const auto p = separators(std::filesystem::weakly_canonical(Wide(path), ec).wstring());
  if (ec) return false;
  // With the folder "c:\sets", 7 units long, "C:\Sets\a" has its separator at index 7 and is
  // inside; "C:\Sets2\a" has "2" there and is not. The folder itself is no longer than 7 units and
  // is not inside either.
  const auto f = separators(std::filesystem::weakly_canonical(Wide(folder), ec).wstring());
  if (ec) return false;
  // Ordinal case folding maps each UTF-16 unit to one: the folder's length is its length in the
  // path too.
  return p.size() > f.size() && p[f.size()] == L'\\' &&
         SameIgnoringCase(std::wstring_view(p).substr(0, f.size()), f);
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

bool SameName(const std::string& a, const std::string& b) {
  return SameIgnoringCase(text::Utf16(a), text::Utf16(b));
}

std::string FolderNameProblem(const std::string& name) {
  for (const char c : name) {
    // The cast keeps UTF-8 text valid: bytes from 0x80 up are negative where char is signed and
    // would pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"\\|?*").find(c) !=
                                                    std::string_view::npos) {
      return "a folder name on Windows holds none of < > : \" \\ | ? * nor control characters";
    }
  }
  if (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
    return "a folder name on Windows does not end in a space or a dot";
  }
  // The devices' names, with or without an extension.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only four-character stems count, so "com1.txt" is refused through its stem "COM1", while
  // "COM10" and "COM0" are allowed.
  const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 ||
                                             stem.compare(0, 3, "LPT") == 0) &&
                        stem[3] >= '1' && stem[3] <= '9';
  if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
    return "Windows keeps the name " + stem + " for a device";
  }
  return {};
}

}  // namespace fs
