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

namespace {

audio::SoundHandle sound;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_KEYDOWN:
      if ((l & (1 << 30)) == 0) audio::PlaySound(sound);  // not a repeat
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  audio::Init();
  sound = audio::LoadSound(argv[1]);
  std::printf("facility: %s (%s)\n", audio::OutputName().c_str(), audio::OutputTrail().c_str());
  std::fflush(stdout);
  WNDCLASSW cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"BtrxFacilityOnKey";
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&cls);
  if (CreateWindowW(cls.lpszClassName, L"Facility on key", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                    40, 300, 200, nullptr, nullptr, cls.hInstance, nullptr) == nullptr) {
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    audio::CollectFinished();
  }
  return 0;
}
