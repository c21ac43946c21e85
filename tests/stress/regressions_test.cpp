// Every input the fuzz targets ever found fault with, replayed through the program's own loading:
// each must now end normally, and those named here must be refused.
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

// Inputs that must be refused, by what was wrong with them.
const std::set<std::string> kRefusedPictures = {
    "huge-dimensions.jpg",  // a 60006 x 30258 picture stated in 195 bytes
};

TEST(FuzzRegressions, SoundInputsEndNormally) {
  for (const std::string& name : Files(kRoot + "/sound")) {
    SCOPED_TRACE(name);
    const std::string bytes = desktop::ReadFile(kRoot + "/sound/" + name);
    const auto sound = audio::DecodeByContent(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    if (sound) {
      EXPECT_TRUE(sound->channels == 1 || sound->channels == 2);
      EXPECT_GT(sound->rate, 0);
    }
  }
}

TEST(FuzzRegressions, PictureInputsEndNormally) {
  const auto names = Files(kRoot + "/picture");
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
