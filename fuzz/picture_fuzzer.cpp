// Picture loading by content over arbitrary bytes: the JPEG decoder either refuses the data or
// gives pixels of one or three components that fill the whole picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/decoders.h"
#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image::EmbeddedStream stream(data, size);
  image::detail::Decoded out;
  if (image::detail::DecodeJpeg(&stream, &out)) {
    if (out.pixels == nullptr || out.width <= 0 || out.height <= 0) std::abort();
    if (out.components != 1 && out.components != 3) std::abort();
    // The whole picture lies inside the one block: its last byte is readable (the sanitizer
    // checks the read).
    const std::size_t bytes =
        static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
        static_cast<std::size_t>(out.components);
    if (out.pixels[0] + out.pixels[bytes - 1] > 2 * 255) std::abort();
    std::free(out.pixels);
  }
  return 0;
}
