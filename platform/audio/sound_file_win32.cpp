// Reading a voice file's bytes on Windows: the name is matched the system's way, without regard
// to case, and "\" and "/" both separate.
#include <windows.h>

#include <algorithm>

#include "audio/decode.h"
#include "audio/sound_file.h"
#include "audio/sound_file_win32.h"
#include "text/utf16_win32.h"

namespace audio {
namespace {

// Opens a path, lets through only a plain file on a disk, and returns either its identity or its
// whole content. Both entry points take the file's description from the handle they opened, so the
// type check, the identity and the bytes concern one file even if the path comes to name another
// meanwhile. Each closes its handle at the end, and nothing is kept between calls.
std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

bool IsPlainFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const std::uint64_t written = Join(info.ftLastWriteTime.dwHighDateTime,
                                     info.ftLastWriteTime.dwLowDateTime);
  // Seconds count from the FILETIME epoch of 1601, not the Unix one, so they serve for comparing
  // identities rather than as a time of day. A value of 50'000'003 steps gives 5 seconds and 300
  // nanoseconds.
  return FileIdentity{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
                      Join(info.nFileSizeHigh, info.nFileSizeLow),
                      static_cast<std::int64_t>(written / 10'000'000),
                      static_cast<std::int64_t>(written % 10'000'000) * 100};
}

std::optional<FileIdentity> IdentifyRegularFile(const std::string& path) {
  const HANDLE file = CreateFileW(text::Utf16(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  std::optional<FileIdentity> identity;
  if (IsPlainFile(file, &info)) identity = IdentityOf(info);
  CloseHandle(file);
  return identity;
}

std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                         FileIdentity* identity) {
  const HANDLE file =
      CreateFileW(text::Utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION info{};
  // Only a plain file on a disk: a folder, a pipe or a device is refused without reading it.
  if (IsPlainFile(file, &info) && GetFileSizeEx(file, &size) &&
      size.QuadPart >= 0 && static_cast<std::uint64_t>(size.QuadPart) <= kMaxFileBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      // ReadFile takes a 32-bit count and may deliver less than asked for, hence pieces of at most
      // 1 GiB and a loop that goes on from `got`.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
      DWORD n = 0;
      if (!ReadFile(file, bytes.data() + got, chunk, &n, nullptr)) {
        failed = true;
        break;
      }
      if (n == 0) break;  // the file shrank meanwhile: what was there is the content
      got += n;
    }
    if (!failed) {
      bytes.resize(got);
      result = std::move(bytes);
      // `info` was taken before the first read, so a write during the reading can show later as a
      // different identity. On failure the caller's value is left untouched.
      if (identity) *identity = IdentityOf(info);
    }
  }
  CloseHandle(file);
  return result;
}

}  // namespace audio
