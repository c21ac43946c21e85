// Command-line tools on Windows: the wide-character command line, lines written to a console as
// UTF-16 and elsewhere as UTF-8 with CR LF, and the console's control events.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <streambuf>

#include "process/command_line.h"
#include "text/utf16_win32.h"

namespace process {
namespace {

// Collects a line and writes it whole to one of the standard handles.
class LineBuffer : public std::streambuf {
 public:
  explicit LineBuffer(DWORD which) : which_(which) {}
  ~LineBuffer() override { Flush(); }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    line_ += static_cast<char>(c);
    if (c == '\n') Flush();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    if (line_.empty()) return;
    std::string out;
    for (const char c : line_) {
      if (c == '\n') out += '\r';
      out += c;
    }
    line_.clear();
    const HANDLE handle = GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
      const std::wstring wide = text::Utf16(out);
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
      return;
    }
    for (std::size_t at = 0; at < out.size(); at += written) {
      if (!WriteFile(handle, out.data() + at, static_cast<DWORD>(out.size() - at), &written,
                     nullptr) ||
          written == 0) {
        return;
      }
    }
  }

  DWORD which_;
  std::string line_;
};

std::atomic<void (*)()> interruptHook{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  if (void (*const hook)() = interruptHook.load()) hook();
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // handled: the program ends on its own
    default:
      // The system ends the process as soon as this returns: it waits here while the program
      // cleans up and ends (or until the system's grace time is over).
      Sleep(INFINITE);
      return TRUE;
  }
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    args.push_back(text::Utf8(wide[i], wcslen(wide[i])));
  }
  LocalFree(wide);
  return args;
}

std::ostream& TextOutput() {
  static LineBuffer buffer(STD_OUTPUT_HANDLE);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& TextErrors() {
  static LineBuffer buffer(STD_ERROR_HANDLE);
  static std::ostream stream(&buffer);
  return stream;
}

bool OutputShowsColour() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void OnInterrupt(void (*hook)()) {
  interruptHook.store(hook);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace process
