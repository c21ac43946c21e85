#include "step_kit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace desktop {

StepKit::~StepKit() {
  EndInput();
  Kill(child);
}

void StepKit::Start(const std::string& program, std::vector<std::string> args,
                    const std::string& cwd, const std::string& outputDir,
                    const std::map<std::string, std::string>& env, StandardStreams streams) {
  // A socket rather than a pipe: a line sent to a kit that has ended fails instead of raising
  // SIGPIPE in the test.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  args.insert(args.end(), {"--script", "-"});
  streams.in = ends[0];
  child = desktop::Start(program, args, cwd, outputDir, env, streams);
  close(ends[0]);
  input_ = ends[1];
}

bool StepKit::Send(const std::string& lines) {
  if (input_ < 0) return false;
  std::istringstream in(lines);
  std::string all;
  for (std::string line; std::getline(in, line);) all += line + "\n";
  for (std::size_t sent = 0; sent < all.size();) {
    const ssize_t n = send(input_, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void StepKit::EndInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

}  // namespace desktop
