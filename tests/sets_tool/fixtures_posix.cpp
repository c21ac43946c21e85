// Running the tool on Linux: a child process with its output in files.
#include "desktop.h"
#include "fixtures.h"

namespace setsfixtures {

const bool kNamesIgnoreCase = false;
const char* const kOddSetName = "$(touch ran) `touch ran` \xff\xfe;*";

// Bytes that are no UTF-8, and the names Windows keeps from its folders.
const std::vector<std::string> kNamesOnlyThisSystemTakes = {"\xff\xfe", " ",   "Rock.",   "a\\b",
                                                            "x:y",      "CON", "nul.txt", "why?"};
const std::vector<std::string> kNamesOnlyThisSystemRefuses = {};

std::string BuildBinDir() { return desktop::BuildBinDir(); }

HeldFile::HeldFile(const std::string&) {}
HeldFile::~HeldFile() = default;
bool HeldFile::holds() const { return false; }

ToolRun SetsTool(const std::vector<std::string>& args, const std::string& cwd,
                 const std::string& executable) {
  desktop::TempDir out;
  const std::string exe =
      executable.empty() ? desktop::BuildBinDir() + "/btrx-drums-sets" : executable;
  desktop::Child child = desktop::Start(exe, args, cwd, out.path());
  ToolRun run;
  const auto status = desktop::WaitExit(child, 60000);
  if (!status) desktop::Kill(child);
  run.status = status ? *status : -1;
  run.out = child.Stdout();
  run.err = child.Stderr();
  return run;
}

}  // namespace setsfixtures
