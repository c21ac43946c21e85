// Picture loading: the embedded file's content goes to the decoders in turn; the first that
// accepts it gives the pixels, which become a one-frame picture with the default options.
#include <cstdlib>
#include <new>

#include "image/decoders.h"
#include "image/image.h"

namespace image {
namespace {

using Decoder = bool (*)(EmbeddedStream*, detail::Decoded*);
constexpr Decoder kDecoders[] = {detail::DecodeJpeg};

// The decoded pixels as 4-byte RGBA, grey spread over red, green and blue. A masked picture
// makes its key colour transparent (alpha 0, exact match only); every other pixel is opaque.
PictureHandle MakePicture(const detail::Decoded& d) {
  auto picture = std::make_shared<Picture>();
  picture->width = d.width;
  picture->height = d.height;
  picture->frames = 1;
  const std::size_t count = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height);
  picture->rgba.resize(count * 4);
  const unsigned char* src = d.pixels;
  std::uint8_t* dst = picture->rgba.data();
  for (std::size_t i = 0; i < count; ++i, dst += 4) {
    if (d.components == 3) {
      dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      src += 3;
    } else {
      dst[0] = dst[1] = dst[2] = src[0];
      src += 1;
    }
    const bool key = picture->masked && dst[0] == picture->keyRed && dst[1] == picture->keyGreen &&
                     dst[2] == picture->keyBlue;
    dst[3] = key ? 0 : 255;
  }
  return picture;
}

}  // namespace

PictureHandle LoadPicture(const std::string& embeddedName) {
  std::unique_ptr<EmbeddedStream> stream = OpenEmbedded(embeddedName, OpenMode::Read);
  if (!stream) return {};
  for (Decoder decode : kDecoders) {
    stream->Seek(0);
    detail::Decoded decoded;
    if (!decode(stream.get(), &decoded)) continue;
    PictureHandle picture;
    try {
      picture = MakePicture(decoded);
    } catch (const std::bad_alloc&) {
      picture = nullptr;
    }
    std::free(decoded.pixels);
    return picture;
  }
  return {};
}

}  // namespace image
