/*
 * Runs a shell script to start and stop a private PipeWire in a temporary folder, and builds the
 * environment that leads clients to it. The constructor and Restart share one start routine, which
 * keeps the script's output and whether it succeeded. The folder outlives a restart, so the paths
 * given to clients stay the same.
 */
#include "headless_pipewire.h"

#include <string>

namespace desktop {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

HeadlessPipeWire::HeadlessPipeWire(Sink sink, int rate)
    : sink_(sink), runtime_(dir_.path() + "/runtime") {
  Start(rate);
}

bool HeadlessPipeWire::Start(int rate) {
  const std::string command = std::string("bash ") + Quoted(BTRX_HEADLESS_PIPEWIRE) + " start " +
                              Quoted(dir_.path()) + (sink_ == Sink::Null ? " sink " : " nosink ") +
                              std::to_string(rate) + " 2>&1 && echo up";
  problem_ = Shell(command);
  // The shell echoes "up" only when the script exits with 0, so output ending in it means success.
  up_ = problem_.size() >= 2 && problem_.compare(problem_.size() - 2, 2, "up") == 0;
  return up_;
}

bool HeadlessPipeWire::Restart(int rate) {
  Stop();
  return Start(rate);
}

HeadlessPipeWire::~HeadlessPipeWire() { Stop(); }

void HeadlessPipeWire::Stop() {
  Shell(std::string("bash ") + Quoted(BTRX_HEADLESS_PIPEWIRE) + " stop " + Quoted(dir_.path()));
}

std::map<std::string, std::string> HeadlessPipeWire::ClientEnv() const {
  // Empty values remove inherited variables that could lead a client to another server.
  return {{"XDG_RUNTIME_DIR", runtime_}, {"PIPEWIRE_REMOTE", ""}, {"PIPEWIRE_RUNTIME_DIR", ""},
          {"PULSE_SERVER", ""},          {"SDL_AUDIODRIVER", ""}, {"JACK_DEFAULT_SERVER", ""}};
}

int HeadlessPipeWire::DaemonPid() const {
  // The leading 0 turns empty text into 0, where stoi would throw; "01234" still reads as decimal
  // 1234.
  return std::stoi("0" + ReadFile(dir_.path() + "/pipewire.pid"));
}

int HeadlessPipeWire::PulsePid() const {
  return std::stoi("0" + ReadFile(dir_.path() + "/pulse.pid"));
}

std::map<std::string, std::string> NoServerEnv(const std::string& emptyRuntimeDir) {
  return {{"XDG_RUNTIME_DIR", emptyRuntimeDir}, {"PIPEWIRE_REMOTE", ""},
          {"PIPEWIRE_RUNTIME_DIR", ""},         {"PULSE_SERVER", ""},
          {"SDL_AUDIODRIVER", ""},              {"JACK_DEFAULT_SERVER", ""}};
}

}  // namespace desktop
