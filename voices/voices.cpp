// The sets directory, the set list and the voice bank.
#include "voices/voices.h"

#include <algorithm>
#include <vector>

#include "app/controls.h"
#include "fs/fs.h"
#include "fs/separator.h"
#include "process/process.h"
#include "gui/gui.h"

std::array<audio::SoundHandle, kVoiceCount> VoiceBank;
std::string SetsPath;

void ScanSets() {
  SetsPath = fs::CurrentDirectory() + fs::kSeparator + "sets" + fs::kSeparator;
  fs::Directory* dir = fs::OpenDirectory(SetsPath);
  if (dir == nullptr) gui::StartupStop("There is no directory called \"sets\"");
  for (;;) {
    const std::string name = fs::NextEntry(dir);
    if (name.empty()) break;
    if (name == "." || name == "..") continue;
    gui::AppendItem(SetList, name);
  }
  fs::CloseDirectory(dir);
  // A sets directory with nothing in it: no set to select or load, the bank stays empty.
  if (gui::ItemCount(SetList) == 0) return;
  gui::SelectItem(SetList, 0);
  LoadSet(gui::ItemText(SetList, 0));
}

namespace {

// The folder of the set in the bank, ending in the separator.
std::string bankSetPath;

void FillBank(const std::string& setPath) {
  for (auto& slot : VoiceBank) slot.reset();
  // The old set's sounds that no playback uses are freed before the new set is read.
  audio::CollectFinished();
  std::vector<std::string> paths;
  for (int v = 0; v < kVoiceCount; ++v) {
    paths.push_back(setPath + VoiceFileName(static_cast<VoiceId>(v)));
  }
  const std::vector<audio::SoundHandle> sounds = audio::LoadSounds(paths);
  std::copy(sounds.begin(), sounds.end(), VoiceBank.begin());
}

}  // namespace

void LoadSet(const std::string& setName) {
  bankSetPath = SetsPath + setName + fs::kSeparator;
  process::WriteLine(bankSetPath + VoiceFileName(VoiceId::Red));
  FillBank(bankSetPath);
}

namespace {

// An output found again after its sound server came back may run at another rate: the set is
// then loaded again for it, quietly (it is the same set). A bank's sounds share one rate.
void KeepBankAtOutputRate() {
  for (const audio::SoundHandle& sound : VoiceBank) {
    if (!sound) continue;
    if (audio::SoundRate(sound) != audio::OutputRate()) FillBank(bankSetPath);
    return;
  }
}

}  // namespace

void FollowAudioOutput() {
  audio::CollectFinished();
  KeepBankAtOutputRate();
}

void PlayVoice(VoiceId voice) {
  FollowAudioOutput();
  const audio::SoundHandle& sound = VoiceBank[static_cast<int>(voice)];
  if (!sound) return;
  audio::PlaySound(sound);
}

namespace {

// The loop's doorbell for changes of the audio output. The facility rings it from the thread that
// noticed the change, a sound server's real-time thread among them, as from a signal handler:
// one system call. Made once and never freed, so that a ring at the process's end finds it.
gui::Doorbell* audioDoorbell = nullptr;

void RingAudioDoorbell() { gui::Ring(audioDoorbell); }

}  // namespace

void WatchAudioOutput() {
  if (!audioDoorbell) audioDoorbell = gui::MakeDoorbell(gui::EventKind::AudioChange, nullptr);
  audio::OnOutputChange(RingAudioDoorbell);
}

