// Command-line tools on Windows: the wide-character command line, lines written to a console as
// UTF-16 and elsewhere as UTF-8 with CR LF, and the console's control events.
#include <windows.h>

#include <atomic>
#include <streambuf>
#include <string_view>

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

std::atomic<void (*)(int)> interruptHook{nullptr};
std::atomic<void (*)()> atOnceHook{nullptr};
std::atomic<int> interruptions{0};

BOOL WINAPI OnControl(DWORD event) {
  const int status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130
                     : event == CTRL_CLOSE_EVENT                       ? 129
                                                                       : 143;
  if (interruptions.fetch_add(1) > 0) {
    if (void (*const atOnce)() = atOnceHook.load()) atOnce();
    TerminateProcess(GetCurrentProcess(), status);
  }
  if (void (*const hook)(int) = interruptHook.load()) hook(status);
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

bool Blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The arguments after the program's name, split as CommandLineToArgvW splits them (blanks part
// them outside quotes; 2n backslashes before a quote are n, and the quote opens or closes; 2n+1
// are n and a quote kept; other backslashes are kept; "" inside quotes is one quote kept), but
// for one case: an odd run of backslashes and a quote that ends a quoted argument (a blank or the
// end of the line follows) is read as the backslashes kept and the closing quote. That is how a
// folder is typed with its separator at the end ("C:\My Sets\"), which those rules would read as
// a quote inside it, and the rest of the line with it; no path or name holds a quote on Windows.
std::vector<std::wstring> SplitArguments(std::wstring_view line) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  // The program's name, without escapes: up to the next quote if it starts with one.
  if (n > 0 && line[0] == L'"') {
    i = line.find(L'"', 1);
    i = i == std::wstring_view::npos ? n : i + 1;
  }
  while (i < n && !Blank(line[i])) ++i;
  std::vector<std::wstring> args;
  for (;;) {
    while (i < n && Blank(line[i])) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || !Blank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t backslashes = 0;
        for (; i < n && line[i] == L'\\'; ++i) ++backslashes;
        if (i >= n || line[i] != L'"') {
          arg.append(backslashes, L'\\');
        } else if (backslashes % 2 == 0) {
          arg.append(backslashes / 2, L'\\');  // the quote is read next
        } else if (quoted && (i + 1 >= n || Blank(line[i + 1]))) {
          arg.append(backslashes, L'\\');  // a folder's separator and the closing quote
          quoted = false;
          ++i;
        } else {
          arg.append(backslashes / 2, L'\\');
          arg += L'"';
          ++i;
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  for (const std::wstring& arg : SplitArguments(GetCommandLineW())) {
    args.push_back(text::Utf8(arg.data(), arg.size()));
  }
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

void OnInterrupt(void (*hook)(int status), void (*atOnce)()) {
  interruptHook.store(hook);
  atOnceHook.store(atOnce);
  interruptions.store(0);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace process
