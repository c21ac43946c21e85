#pragma once
// The separator the program writes between the parts of the paths it joins (the sets folder, a
// set, a voice file): "\" on Windows, "/" elsewhere. The facility reads either as "/" on Windows.
namespace fs {
#ifdef _WIN32
inline constexpr char kSeparator[] = "\\";
#else
inline constexpr char kSeparator[] = "/";
#endif
}  // namespace fs
