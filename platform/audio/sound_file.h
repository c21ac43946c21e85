#pragma once
// Reading a voice file's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/decode.h"

namespace audio {

// Files larger than this are not read: their samples would be over the decoders' limit (a WAV
// file's samples are as large as its data or larger, Ogg Vorbis decodes to many times its size),
// short of a WAV file made mostly of chunks other than its data.
inline constexpr std::uint64_t kMaxFileBytes = kMaxDecodedBytes + (std::uint64_t{1} << 24);

// What tells one state of a file from another: the file itself (device and inode), its size and
// its last modification. Equal identities stand for the same, unchanged file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` as it is now; nothing for anything else.
std::optional<FileIdentity> IdentifyRegularFile(const std::string& path);

// The whole content of a regular file no larger than any sound it could hold. Anything else (a
// directory, a FIFO, a device, a file far too large) is refused without blocking on it. When
// `identity` is given, it receives the identity of the file that was read.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                         FileIdentity* identity = nullptr);

}  // namespace audio
