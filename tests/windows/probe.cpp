// btrx-probe: looks at the drum player's windows from outside, as another Windows program, and
// makes and measures the sounds of the end-to-end tests. Runs under wine beside the player.
//
//   btrx-probe window TITLE [CLASS]   waits for a top-level window; prints "x y width height" of its
//                                     whole rectangle and, for a message box, its text
//   btrx-probe items TITLE LIST       waits for list LIST (0 left, 1 right) to be filled and prints
//                                     its items, one a line
//   btrx-probe canvas TITLE           compares the canvas on screen with the decoded kit picture
//   btrx-probe tone FILE HZ           writes a 16-bit mono WAV file: 0.3 s of a sine at HZ
//   btrx-probe level FILE HZ          prints the strength of HZ in SDL's disk output (float stereo
//                                     at 48 kHz), relative to a full-scale sine
//   btrx-probe output FILE            opens the audio output as the player does and plays the
//                                     sound in FILE; prints the output's name and what was tried,
//                                     then "callbacks=N" once the output has called back N times
//                                     (its thread mixes on; the rate: bench/audio/output_rate.cpp)
#include <windows.h>
// The multimedia API names its own PlaySound; the audio facility's is meant here.
#undef PlaySound
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "app/layout.h"
#include "audio/output.h"
#include "picture/kit_picture.h"
#include "sound_writer.h"
#include "text/utf16_win32.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Waits for the window to appear, up to a minute: the player starts in a few seconds under wine.
HWND WaitWindow(const std::string& title, const std::string& cls) {
  for (int i = 0; i < 600; ++i) {
    const HWND found = FindWindowW(cls.empty() ? nullptr : text::Utf16(cls).c_str(),
                                   text::Utf16(title).c_str());
    if (found && IsWindowVisible(found)) return found;
    Sleep(100);
  }
  std::fprintf(stderr, "btrx-probe: no window \"%s\"\n", title.c_str());
  std::exit(1);
}

std::string Text(HWND hwnd) {
  wchar_t text[512];
  const int n = GetWindowTextW(hwnd, text, 512);
  return text::Utf8(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

int Window(const std::string& title, const std::string& cls) {
  const HWND hwnd = WaitWindow(title, cls);
  RECT r;
  GetWindowRect(hwnd, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  // A message box's text is its static control.
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64];
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, L"Static") == 0 && !Text(child).empty()) {
      std::printf("%s\n", Text(child).c_str());
    }
  }
  return 0;
}

std::vector<HWND> Children(HWND parent, const wchar_t* cls) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64];
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, cls) == 0) found.push_back(child);
  }
  return found;
}

// The lists left to right, once there are `count` of them: the window shows before its controls
// exist.
std::vector<HWND> Lists(HWND hwnd, std::size_t count) {
  std::vector<HWND> lists;
  for (int i = 0; i < 600 && (lists = Children(hwnd, L"ComboBox")).size() < count; ++i) Sleep(100);
  std::sort(lists.begin(), lists.end(), [](HWND a, HWND b) {
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return lists;
}

int Items(const std::string& title, int which) {
  const HWND hwnd = WaitWindow(title, "");
  const std::vector<HWND> lists = Lists(hwnd, static_cast<std::size_t>(which) + 1);
  if (which < 0 || which >= static_cast<int>(lists.size())) return 1;
  const HWND list = lists[static_cast<std::size_t>(which)];
  // The lists are filled after they are made: wait for the first item.
  LRESULT count = 0;
  for (int i = 0; i < 600 && (count = SendMessageW(list, CB_GETCOUNT, 0, 0)) <= 0; ++i) Sleep(100);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    std::printf("%s\n", text::Utf8(text).c_str());
  }
  return 0;
}

// The canvas on screen against the kit picture as the program decodes it: white rows above, the
// picture from its row, over the part of the canvas that the window's client area shows.
int CanvasMatches(const std::string& title) {
  const HWND hwnd = WaitWindow(title, "");
  const std::vector<HWND> canvases = Children(hwnd, L"BtrxDrumsCanvas");
  if (canvases.empty()) return 1;
  RegisterKitPicture();
  LoadKitPicture();
  if (!KitPicture) return 1;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(canvases[0], &origin);
  POINT clientOrigin{0, 0};
  ClientToScreen(hwnd, &clientOrigin);
  const int width = std::min<int>(kCanvasRect.width, client.right - (origin.x - clientOrigin.x));
  const int height = std::min<int>(kCanvasRect.height, client.bottom - (origin.y - clientOrigin.y));
  if (width <= 0 || height <= kKitPictureTop) return 1;

  // A few tries: the first paint may still be on its way.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    long mismatches = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t want = 0xFFFFFF;
        const int py = y - kKitPictureTop;
        if (py >= 0 && py < KitPicture->height && x < KitPicture->width) {
          const std::uint8_t* p =
              &KitPicture->rgba[(static_cast<std::size_t>(py) * KitPicture->width + x) * 4];
          if (p[3] >= 128) want = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
        if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) != want) ++mismatches;
      }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (mismatches == 0) {
      std::printf("%d x %d pixels match\n", width, height);
      return 0;
    }
    if (attempt == 49) std::printf("%ld of %d x %d pixels differ\n", mismatches, width, height);
    Sleep(100);
  }
  return 1;
}

int Tone(const std::string& file, double hz) {
  const int rate = 44100;
  std::vector<float> samples(static_cast<std::size_t>(rate * 3 / 10));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * static_cast<double>(i) / rate));
  }
  return soundwriter::WriteFile(file, soundwriter::WavBytes(16, 1, rate, samples)) ? 0 : 1;
}

// The strongest 0.1 s stretch of the left channel at that frequency (Goertzel), relative to a
// full-scale sine.
int Level(const std::string& file, double hz) {
  std::ifstream in(text::Utf16(file).c_str(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* frames = reinterpret_cast<const float*>(bytes.data());
  const std::size_t count = bytes.size() / (2 * sizeof(float));
  const std::size_t window = 4800;
  double best = 0;
  for (std::size_t start = 0; start + window <= count; start += window / 2) {
    const double w = 2 * kPi * hz / 48000;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < window; ++i) {
      const double s0 = frames[(start + i) * 2] + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    best = std::max(best, 2 * std::sqrt(std::max(power, 0.0)) / window);
  }
  std::printf("%.3f\n", best);
  return 0;
}

std::atomic<int> callbacks{0};

// The callbacks that show the output's thread mixing on after the sound started: more than one
// buffer's worth of them, so that the output does not stop after its first.
constexpr int kCallbacksShown = 20;

int PlayThroughOutput(const std::string& file) {
  audio::SetCallbackWatch({[] { callbacks.fetch_add(1); }, nullptr});
  audio::Init();
  const audio::SoundHandle sound = audio::LoadSound(file);
  std::printf("%s\n%s\n", audio::OutputName().c_str(), audio::OutputTrail().c_str());
  std::fflush(stdout);
  const int before = callbacks.load();
  audio::PlaySound(sound);
  // Polled: the test's time limit ends a probe whose output never calls back.
  while (callbacks.load() - before < kCallbacksShown) Sleep(1);
  std::printf("callbacks=%d\n", callbacks.load() - before);
  std::fflush(stdout);
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone, as the scripts read them
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "window") return Window(args[1], args.size() > 2 ? args[2] : "");
  if (args.size() == 3 && args[0] == "items") return Items(args[1], std::atoi(args[2].c_str()));
  if (args.size() == 2 && args[0] == "canvas") return CanvasMatches(args[1]);
  if (args.size() == 3 && args[0] == "tone") return Tone(args[1], std::atof(args[2].c_str()));
  if (args.size() == 3 && args[0] == "level") return Level(args[1], std::atof(args[2].c_str()));
  if (args.size() == 2 && args[0] == "output") return PlayThroughOutput(args[1]);
  std::fprintf(stderr, "usage: btrx-probe window|items|canvas|tone|level|output ...\n");
  return 2;
}
