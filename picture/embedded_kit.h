#pragma once
// The bytes of "drums.jpg" as the build embeds them into the executable, and their length.
#include <cstddef>

extern const unsigned char DrumsJpg[];
extern const std::size_t DrumsJpgLength;
