// Running the tool on Windows (under wine): a child process started through the wide-character
// API, with its output in files, and its CR LF line ends checked and made "\n".
#include <windows.h>

#include <filesystem>

#include "fixtures.h"
#include "text/utf16_win32.h"

namespace setsfixtures {

const bool kNamesIgnoreCase = true;
const char* const kOddSetName = "$(touch ran) `touch ran` %COMSPEC% & ^;";
const std::vector<std::string> kNamesOnlyThisSystemTakes = {};
const std::vector<std::string> kNamesOnlyThisSystemRefuses = {" ",   "Rock.",   "a\\b", "x:y",
                                                              "CON", "nul.txt", "why?"};

namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The bytes of a file the child wrote, with every CR LF made "\n"; `crlf` is cleared when a line
// ended without CR.
std::string Lines(const std::string& path, bool* crlf) {
  const std::string bytes = ReadFile(path);
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) *crlf = false;
    lines += bytes[i];
  }
  return lines;
}

}  // namespace

// The build's folder is a Linux path, which wine reaches through its drive Z:.
std::string BuildBinDir() {
  const std::string dir = BTRX_TEST_BIN_DIR;
  return dir.rfind('/', 0) == 0 ? "Z:" + dir : dir;
}

namespace {

// Runs `exe` with the whole command line `command` (its own name first).
ToolRun Run(const std::string& exe, std::wstring command, const std::string& cwd) {
  TempFolder out;
  const HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE stdoutFile =
      Inheritable(text::Utf16(out.path() + "/out"), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE stderrFile =
      Inheritable(text::Utf16(out.path() + "/err"), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = stdoutFile;
  startup.hStdError = stderrFile;
  PROCESS_INFORMATION child{};
  const std::wstring folder = text::Utf16(cwd);
  ToolRun run;
  if (CreateProcessW(text::Utf16(exe).c_str(), command.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &child)) {
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 255);
      WaitForSingleObject(child.hProcess, INFINITE);
    } else {
      DWORD status = 0;
      GetExitCodeProcess(child.hProcess, &status);
      run.status = static_cast<int>(status);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  CloseHandle(in);
  CloseHandle(stdoutFile);
  CloseHandle(stderrFile);
  run.out = Lines(out.path() + "/out", &run.crlf);
  run.err = Lines(out.path() + "/err", &run.crlf);
  return run;
}

std::string ToolPath(const std::string& executable) {
  return executable.empty() ? BuildBinDir() + "/btrx-drums-sets.exe" : executable;
}

}  // namespace

ToolRun SetsTool(const std::vector<std::string>& args, const std::string& cwd,
                 const std::string& executable) {
  const std::string exe = ToolPath(executable);
  std::wstring command = Quoted(text::Utf16(exe));
  for (const std::string& a : args) command += L" " + Quoted(text::Utf16(a));
  return Run(exe, command, cwd);
}

ToolRun SetsToolTyped(const std::string& commandLine, const std::string& cwd) {
  const std::string exe = ToolPath("");
  return Run(exe, Quoted(text::Utf16(exe)) + L" " + text::Utf16(commandLine), cwd);
}

HeldFile::HeldFile(const std::string& path) {
  const HANDLE h = CreateFileW(text::Utf16(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = h;
}
HeldFile::~HeldFile() {
  if (handle_ != nullptr) CloseHandle(handle_);
}
bool HeldFile::holds() const { return handle_ != nullptr; }

}  // namespace setsfixtures
