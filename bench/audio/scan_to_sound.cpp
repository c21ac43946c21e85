// Scan to sound: how many output frames are mixed between PlaySound's return and the first frame
// of that playback. The real output runs through SDL's disk driver at its real-time pace; the
// frames mixed when PlaySound returns are compared with the position in the output where the
// playback's first frame lands. Without buffering between mixer and device this stays within one
// buffer (the one being mixed when the call came). Prints the figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "sound_writer.h"

int main() {
  char dir[] = "/tmp/btrx-scan-to-sound-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string out = std::string(dir) + "/out.raw";
  const std::string voice = std::string(dir) + "/click.wav";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  // A constant level at the output's rate: its first frame is easy to find in the mix.
  soundwriter::WriteFile(voice, soundwriter::WavBytes(16, 1, 48000, std::vector<float>(480, 0.5f)));

  audio::Init();
  const audio::SoundHandle sound = audio::LoadSound(voice);
  if (!sound || !audio::OutputOpen()) {
    std::fprintf(stderr, "scan_to_sound: no output\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Calls at least 20 ms apart, each a 10 ms playback, spread over every phase of the buffer.
  const int rounds = 100;
  std::vector<std::uint64_t> mixedAtCall;
  for (int i = 0; i < rounds; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + 137 * i));
    audio::PlaySound(sound);
    mixedAtCall.push_back(audio::FramesMixed());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int rate = audio::OutputRate();
  audio::Shutdown();

  std::vector<float> mix;
  if (std::FILE* file = std::fopen(out.c_str(), "rb")) {
    float pair[2];
    while (std::fread(pair, sizeof(float), 2, file) == 2) mix.push_back(pair[0]);
    std::fclose(file);
  }
  std::uint64_t worst = 0, total = 0;
  for (const std::uint64_t at : mixedAtCall) {
    std::uint64_t frame = at;
    while (frame < mix.size() && mix[frame] == 0.0f) ++frame;
    worst = std::max(worst, frame - at);
    total += frame - at;
  }
  std::printf("scan to sound: frames mixed between PlaySound and the playback's first frame at "
              "%d Hz: mean %.1f, worst %llu (%.2f ms) over %d calls\n",
              rate, static_cast<double>(total) / rounds, static_cast<unsigned long long>(worst),
              1000.0 * static_cast<double>(worst) / rate, rounds);
  std::remove(out.c_str());
  std::remove(voice.c_str());
  rmdir(dir);
  return 0;
}
