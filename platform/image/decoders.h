#pragma once
// The picture decoders of the image facility. Each gets a stream at the file's first byte and
// either accepts the data, giving its pixels, or does not.
#include <cstddef>

#include "image/image.h"

namespace image::detail {

// Decoded pixels in one block from malloc (the receiver frees it): rows top down, `components`
// bytes per pixel: 3 for RGB, 1 for grey.
struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  unsigned char* pixels = nullptr;
};

// JPEG through libjpeg with its default decompression parameters. Accepts only data that
// begins with the start-of-image marker and decodes to one or three components; a decoding
// error accepts nothing and keeps nothing. libjpeg's warnings stay silent.
bool DecodeJpeg(EmbeddedStream* stream, Decoded* out);

}  // namespace image::detail
