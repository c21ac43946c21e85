// The sets directory, the set list and the voice bank.
#include "voices/voices.h"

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

void LoadSet(const std::string& setName) {
  for (auto& slot : VoiceBank) slot.reset();
  // The old set's sounds that no playback uses are freed before the new set is read.
  audio::CollectFinished();
  const std::string setPath = SetsPath + setName + fs::kSeparator;
  process::WriteLine(setPath + VoiceFileName(VoiceId::Red));
  for (int v = 0; v < kVoiceCount; ++v) {
    VoiceBank[v] = audio::LoadSound(setPath + VoiceFileName(static_cast<VoiceId>(v)));
  }
}

void PlayVoice(VoiceId voice) {
  const audio::SoundHandle& sound = VoiceBank[static_cast<int>(voice)];
  if (!sound) return;
  audio::PlaySound(sound);
}
