#pragma once
// The program's text is UTF-8 on every system; the Windows API's wide functions take UTF-16.
// Bytes that are not valid UTF-8 become U+FFFD on the way in.
#include <windows.h>

#include <string>

namespace text {

inline std::wstring Utf16(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

inline std::string Utf8(const wchar_t* wide, std::size_t count) {
  if (count == 0) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), text.data(), length, nullptr,
                      nullptr);
  return text;
}

inline std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

}  // namespace text
