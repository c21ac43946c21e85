// Loading sounds: each file read, decoded and converted to the kept output's rate, side by side
// on the machine's cores; the output is chosen between the decoding and the conversion, the
// first time a sound decodes, so that the sounds are made for its rate.
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/output_keeper.h"
#include "audio/prepare.h"
#include "audio/sound.h"
#include "audio/sound_cache.h"

namespace audio {
namespace {

// Runs work(0) ... work(count - 1), each once, on the calling thread and as many helper threads as
// the machine has further cores (none when a helper cannot be started).
template <typename Work>
void OnEveryCore(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> helpers;
  for (std::size_t h = 1; h < std::min(cores, count); ++h) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

SoundHandle LoadSound(const std::string& path) { return LoadSounds({path}).front(); }

std::vector<SoundHandle> LoadSounds(const std::vector<std::string>& paths) {
  CollectFinished();
  Init();
  const std::size_t count = paths.size();
  std::vector<SoundHandle> sounds(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const auto now = IdentifyRegularFile(paths[i])) {
      sounds[i] = RememberedSound(*now, Kept().rate);
    }
  }
  // Read and decode; then the output is chosen, the first time a sound decodes, for its rate;
  // then convert. Each step takes every file side by side.
  std::vector<std::optional<DecodedFile>> decoded(count);
  OnEveryCore(count, [&](std::size_t i) {
    if (!sounds[i]) decoded[i] = ReadSound(paths[i]);
  });
  if (std::any_of(decoded.begin(), decoded.end(), [](const auto& d) { return d.has_value(); })) {
    ChooseOutputOnce();
  }
  const int rate = Kept().rate;
  std::vector<std::optional<Converted>> converted(count);
  std::vector<FileIdentity> files(count);
  OnEveryCore(count, [&](std::size_t i) {
    if (!decoded[i]) return;
    files[i] = decoded[i]->file;
    converted[i] = Convert(decoded[i]->decoded, rate);
    decoded[i].reset();  // the decoded samples go as soon as they are converted
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!converted[i]) continue;
    // The same file named twice gives one sound.
    if ((sounds[i] = RememberedSound(files[i], rate))) continue;
    sounds[i] = std::make_shared<const Sound>(std::move(converted[i]->samples),
                                              converted[i]->frames, rate);
    RememberSound(files[i], rate, sounds[i]);
  }
  return sounds;
}

}  // namespace audio
