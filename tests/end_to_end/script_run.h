#pragma once
// The virtual kit driven step by step, its sound written by SDL's disk driver: what the end-to-end
// sound tests hear. The disk driver writes the exact mix, float32 stereo frames at 48 kHz. A test
// strikes when it is ready (it has heard the strike before in the sound so far), and closes the
// window once it has heard what it waited for.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "step_kit.h"

namespace endtoend {

// A give-up bound: it only ends a test that is already failing.
inline constexpr int kGiveUpMs = 20000;

struct ScriptRun {
  std::optional<int> status;  // nothing: still running after the close (then killed)
  std::string stdoutText;
  std::string stderrText;
  std::string audio;  // the disk driver's file, empty when the output never opened
};

class DiskKit {
 public:
  // Starts `exe` (a copy of btrx-drums-virtual beside its sets) with one virtual controller per
  // name in `controllers`; `out` receives the sound and the outputs.
  DiskKit(const std::string& exe, const std::vector<std::string>& controllers,
          const std::string& out)
      : audio_(out + "/audio.raw") {
    std::vector<std::string> args;
    for (const auto& name : controllers) args.insert(args.end(), {"--controller", name});
    kit_.Start(exe, args, out, out, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio_}});
  }

  // Sends lines of the step form (see the virtual kit's script.h).
  bool Send(const std::string& lines) { return kit_.Send(lines); }
  // The sound as far as the disk driver has written it.
  std::string Audio() const { return desktop::ReadFile(audio_); }
  // Until `heard` holds for the sound so far; false once the bound is reached.
  template <typename F>
  bool WaitHeard(F heard) {
    return desktop::WaitFor([&] { return heard(Audio()); }, kGiveUpMs);
  }
  std::string Stderr() const { return kit_.child.Stderr(); }

  // Closes the window (a close line) and waits for the end.
  ScriptRun Close() {
    kit_.Send("close");
    ScriptRun run;
    run.status = desktop::WaitExit(kit_.child, kGiveUpMs);
    if (!run.status) desktop::Kill(kit_.child);
    run.stdoutText = kit_.child.Stdout();
    run.stderrText = kit_.child.Stderr();
    run.audio = Audio();
    return run;
  }

 private:
  std::string audio_;
  desktop::StepKit kit_;
};

// The disk driver's bytes as interleaved float samples.
inline std::vector<float> Samples(const std::string& raw) {
  std::vector<float> samples(raw.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace endtoend
