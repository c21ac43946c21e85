/*
 * Copies test bytes into a list that is never freed, so the pointers given to the registry stay
 * valid, and registers them under counted names such as fixture-1.jpg.
 */
#include "embedded_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"

namespace fixtures {

const unsigned char* Keep(Bytes bytes) {
  static auto* kept = new std::vector<Bytes>;
  kept->reserve(64);
  kept->push_back(std::move(bytes));
  return kept->back().data();
}

std::string Embed(const Bytes& bytes) {
  static int counter = 0;
  const std::string name = "fixture-" + std::to_string(++counter) + ".jpg";
  EXPECT_TRUE(image::RegisterEmbedded(name, Keep(bytes), bytes.size()));
  return name;
}

}  // namespace fixtures
