#pragma once
// Reading a voice file's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audio {

// The whole content of a regular file no larger than any sound it could hold. Anything else (a
// directory, a FIFO, a device, a file far too large) is refused without blocking on it.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path);

}  // namespace audio
