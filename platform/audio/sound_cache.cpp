// The sounds remembered by their file (see sound_cache.h).
#include "audio/sound_cache.h"

#include <memory>
#include <vector>

namespace audio {
namespace {

struct Remembered {
  FileIdentity file;
  int rate;
  std::weak_ptr<const Sound> sound;
};
std::vector<Remembered> remembered;

}  // namespace

SoundHandle RememberedSound(const FileIdentity& file, int rate) {
  for (const Remembered& r : remembered) {
    if (r.file == file && r.rate == rate) {
      // A match whose sound has died does not end the search, since a later entry for the same
      // file and rate may still be alive.
      if (SoundHandle sound = r.sound.lock()) return sound;
    }
  }
  return {};
}

void RememberSound(const FileIdentity& file, int rate, const SoundHandle& sound) {
  // Dead entries go before the new one is added, which keeps the list from growing with every
  // sound ever loaded.
  std::erase_if(remembered, [](const Remembered& r) { return r.sound.expired(); });
  remembered.push_back(Remembered{file, rate, sound});
}

}  // namespace audio
