// Placeholder until picture loading lands: nothing is registered, nothing loads.
#include "image/image.h"

namespace image {
bool RegisterEmbedded(const std::string&, const unsigned char*, std::size_t) { return false; }
PictureHandle LoadPicture(const std::string&) { return {}; }
}  // namespace image
