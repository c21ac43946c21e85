#pragma once
// A private headless PipeWire for one test (tests/support/headless-pipewire.sh): started in a
// temporary folder when made, stopped with everything it started when it goes.
#include <map>
#include <string>

#include "desktop.h"

namespace desktop {

class HeadlessPipeWire {
 public:
  enum class Sink { Null, None };
  // The graph runs at `rate` (the null sink too).
  explicit HeadlessPipeWire(Sink sink = Sink::Null, int rate = 48000);
  ~HeadlessPipeWire();
  HeadlessPipeWire(const HeadlessPipeWire&) = delete;
  HeadlessPipeWire& operator=(const HeadlessPipeWire&) = delete;

  // Whether it came up; the script's complaint otherwise.
  bool Up() const { return up_; }
  const std::string& Problem() const { return problem_; }
  // The environment a client needs to reach it (and nothing else).
  std::map<std::string, std::string> ClientEnv() const;
  const std::string& RuntimeDir() const { return runtime_; }
  // Process ids of the daemon and of pipewire-pulse.
  int DaemonPid() const;
  int PulsePid() const;
  // The null sink's node name.
  static const char* SinkName() { return "btrx-null-sink"; }
  // Stops everything now (also done when the object goes).
  void Stop();
  // Starts it again after a stop, at `rate`, where its clients found it before; whether it came
  // up (Problem() tells why not).
  bool Restart(int rate);

 private:
  bool Start(int rate);

  TempDir dir_;
  Sink sink_;
  std::string runtime_;
  std::string problem_;
  bool up_ = false;
};

// An empty runtime folder: clients that look for a PipeWire, PulseAudio or JACK server there
// find none.
std::map<std::string, std::string> NoServerEnv(const std::string& emptyRuntimeDir);

}  // namespace desktop
