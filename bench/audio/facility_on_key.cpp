// btrx-facility-on-key: the audio facility on its own, struck from the keyboard, for
// strike-to-sink-windows.sh. A window titled "Facility on key"; any key pressed on it plays the
// sound FILE through the facility's chosen output (audio::PlaySound, from the window procedure),
// so that the output's share of strike to sink is measured without the player's event loop.
//   btrx-facility-on-key.exe FILE
#include <windows.h>
// The multimedia API names its own PlaySound; the audio facility's is meant here.
#undef PlaySound

#include <cstdio>

#include "audio/audio.h"
#include "key_window_win32.h"

namespace {

audio::SoundHandle sound;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  audio::Init();
  sound = audio::LoadSound(argv[1]);
  std::printf("facility: %s (%s)\n", audio::OutputName().c_str(), audio::OutputTrail().c_str());
  std::fflush(stdout);
  return keywindow::Run(
      L"BtrxFacilityOnKey", L"Facility on key", [] { audio::PlaySound(sound); },
      [] { audio::CollectFinished(); });
}
