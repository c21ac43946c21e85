#pragma once
// Paths and the system's error words on Windows, for the files and work-folder code alike.
#include <windows.h>

#include <string>

#include "text/utf16_win32.h"

namespace fs::win32 {

// A path as the wide-character API takes it: UTF-16, with "\" between its parts.
inline std::wstring Wide(const std::string& path) {
  std::wstring wide = text::Utf16(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// The system's words for an error, without the line break and full stop it ends with.
inline std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string words = n > 0 ? text::Utf8(buffer, n) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

}  // namespace fs::win32
