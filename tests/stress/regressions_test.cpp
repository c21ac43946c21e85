// Every input the fuzz targets (or a user) ever found fault with, replayed through the program's
// own loading: each must now end normally, and those named here must be refused. A target's
// folder that is missing or empty is a failure: nothing would be checked.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "desktop.h"
#include "image/image.h"

namespace {

const std::string kRoot = BTRX_FUZZ_REGRESSIONS;

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The inputs kept for one fuzz target.
std::vector<std::string> Inputs(const std::string& target) {
  const auto names = Files(kRoot + "/" + target);
  EXPECT_FALSE(names.empty()) << "no inputs in " << kRoot << "/" << target;
  return names;
}

// Inputs that must be refused, by what was wrong with them.
const std::set<std::string> kRefusedPictures = {
    "huge-dimensions.jpg",  // a 60006 x 30258 picture stated in 195 bytes
};
const std::set<std::string> kRefusedSounds = {
    "one-hertz.wav",              // 5.6 KB declaring 1 Hz: 47 minutes, 1 GiB at 48 kHz
    "silence-three-minutes.ogg",  // 14 KB of Ogg Vorbis silence: 3 minutes, 69 MB at 48 kHz
};

TEST(FuzzRegressions, SoundInputsEndNormally) {
  const auto names = Inputs("sound");
  for (const std::string& refused : kRefusedSounds) {
    EXPECT_NE(std::find(names.begin(), names.end(), refused), names.end()) << refused;
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = desktop::ReadFile(kRoot + "/sound/" + name);
    ASSERT_FALSE(bytes.empty());
    const auto sound = audio::DecodeByContent(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    if (kRefusedSounds.count(name)) {
      EXPECT_FALSE(sound);
    }
    if (sound) {
      EXPECT_TRUE(sound->channels == 1 || sound->channels == 2);
      EXPECT_GT(sound->rate, 0);
    }
  }
}

TEST(FuzzRegressions, PictureInputsEndNormally) {
  const auto names = Inputs("picture");
  for (const std::string& refused : kRefusedPictures) {
    EXPECT_NE(std::find(names.begin(), names.end(), refused), names.end()) << refused;
  }
  // Registered bytes must stay in place for the life of the process.
  static std::vector<std::string> kept;
  kept.reserve(names.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    kept.push_back(desktop::ReadFile(kRoot + "/picture/" + name));
    const std::string embedded = "regression/" + name;
    ASSERT_TRUE(image::RegisterEmbedded(
        embedded, reinterpret_cast<const unsigned char*>(kept.back().data()), kept.back().size()));
    const auto picture = image::LoadPicture(embedded);
    if (kRefusedPictures.count(name)) {
      EXPECT_FALSE(picture);
    }
    if (picture) {
      EXPECT_EQ(picture->rgba.size(),
                static_cast<std::size_t>(picture->width) * picture->height * 4);
    }
  }
}

}  // namespace
