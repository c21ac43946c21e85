#pragma once
// The virtual kit played from a timed script, its sound written by SDL's disk driver: what the
// end-to-end sound tests hear. The disk driver writes the exact mix, float32 stereo frames at
// 48 kHz.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"

namespace endtoend {

struct ScriptRun {
  std::optional<int> status;  // nothing: still running after the time given (then killed)
  std::string stdoutText;
  std::string stderrText;
  std::string audio;  // the disk driver's file, empty when the output never opened
};

// Runs `exe` (a copy of btrx-drums-virtual beside its sets) on `script` with one virtual
// controller per name in `controllers`; `out` receives the script, the sound and the outputs.
inline ScriptRun RunScript(const std::string& exe, const std::string& script,
                           const std::vector<std::string>& controllers, const std::string& out,
                           int timeoutMs = 15000) {
  desktop::WriteFile(out + "/script.txt", script);
  std::vector<std::string> args{"--script", out + "/script.txt"};
  for (const auto& name : controllers) args.insert(args.end(), {"--controller", name});
  const std::string audio = out + "/audio.raw";
  desktop::Child child = desktop::Start(
      exe, args, out, out, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio}});
  ScriptRun run;
  run.status = desktop::WaitExit(child, timeoutMs);
  if (!run.status) desktop::Kill(child);
  run.stdoutText = child.Stdout();
  run.stderrText = child.Stderr();
  run.audio = desktop::ReadFile(audio);
  return run;
}

// The disk driver's bytes as interleaved float samples.
inline std::vector<float> Samples(const std::string& raw) {
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace endtoend
