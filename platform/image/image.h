#pragma once
// Image facility: files embedded in the executable, served by name, and pictures decoded by
// their content (JPEG through libjpeg).
#include <cstddef>
#include <string>

#include "image/picture.h"

namespace image {

// Registers bytes carried in the executable under a name (compared exactly, case included).
// False when the name is registered already; the first registration stays.
bool RegisterEmbedded(const std::string& name, const unsigned char* bytes, std::size_t length);

// Loads the picture in the embedded file with the default options; empty on any failure.
PictureHandle LoadPicture(const std::string& embeddedName);

}  // namespace image
