#pragma once
// Sample sets on disk for tests: every voice file holds a short 48000 Hz tone whose level names
// its set and voice, so a loaded sound tells where it came from. Also the fixture of the tests
// that run in a sets folder of their own, and the wait for the playbacks to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/controls.h"
#include "app/layout.h"
#include "audio/audio.h"
#include "desktop.h"
#include "fs/fs.h"
#include "gui/gui.h"
#include "in_folder.h"
#include "voices/voices.h"
#include "wav_fixture.h"

namespace setsfixture {

// The window the set list lives in (StartWindowWithStopsThrown makes it).
inline gui::Window* window = nullptr;

// What the start-up stop becomes in these tests: an exception carrying the message's text.
struct Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Starts the toolkit (the caller chooses its platform), makes the window the lists live in and
// turns the start-up stop into Stopped.
inline void StartWindowWithStopsThrown() {
  gui::Init();
  window = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y, kWindowRect.width,
                                     kWindowRect.height);
  gui::SetStartupStopHandler([](const std::string& text) { throw Stopped(text); });
}

// A test whose current directory (where the program looks for `sets`) is a temporary folder of
// its own, starting with an empty set list and bank; the bank is emptied again afterwards and
// the current directory given back.
class InSetsFolder : public InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    std::filesystem::current_path(dir_.path());
    cwd_ = fs::CurrentDirectory();
    SetList = gui::CreateList(window, kSetListRect.x, kSetListRect.y, kSetListRect.width,
                              kSetListRect.height);
    SetsPath.clear();
    for (auto& slot : VoiceBank) slot.reset();
  }
  void TearDown() override {
    for (auto& slot : VoiceBank) slot.reset();
    InFolder::TearDown();
  }
  std::string cwd_;  // the folder as the program's file system facility names it
};

// Waits until every playback has ended and been collected (false when one never ends).
inline bool WaitForSilence() {
  return desktop::WaitFor(
      [] {
        audio::CollectFinished();
        return audio::PlaybacksInFlight() == 0;
      },
      20000);
}

// The level (as a 16-bit sample) of a voice of the set numbered `set`.
inline int Level(int set, int voice) { return 100 * (set * kVoiceCount + voice + 1); }

// Writes a set folder with the voices whose bit is set in `voices` (bit 0 Red ... bit 5 Bass).
inline void MakeSet(const std::string& folder, int set, int voices = 0x3f) {
  desktop::MakeDir(folder);
  for (int v = 0; v < kVoiceCount; ++v) {
    if (!(voices & (1 << v))) continue;
    const auto level = static_cast<std::int16_t>(Level(set, v));
    const auto bytes = wavfixture::Wav16(1, 48000, std::vector<std::int16_t>(64, level));
    desktop::WriteFile(folder + "/" + VoiceFileName(static_cast<VoiceId>(v)),
                       std::string(bytes.begin(), bytes.end()));
  }
}

// The set and voice a loaded sound came from, as Level() gives them; 0 for an empty slot.
inline int LevelOf(const audio::SoundHandle& sound) {
  const auto samples = audio::Samples(sound);
  if (samples.frames == 0) return 0;
  return static_cast<int>(samples.samples[0] * 32768.0f + 0.5f);
}

// The whole bank as levels, Red first.
inline std::vector<int> BankLevels() {
  std::vector<int> levels;
  for (const auto& slot : VoiceBank) levels.push_back(LevelOf(slot));
  return levels;
}

// The levels a bank holding the given voices of set `set` shows.
inline std::vector<int> ExpectedLevels(int set, int voices = 0x3f) {
  std::vector<int> levels;
  for (int v = 0; v < kVoiceCount; ++v) levels.push_back(voices & (1 << v) ? Level(set, v) : 0);
  return levels;
}

}  // namespace setsfixture
