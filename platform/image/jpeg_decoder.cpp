// JPEG decoding with libjpeg. libjpeg reports a fatal error by calling error_exit, which jumps
// back with longjmp; so the decode runs in plain functions whose state is plain data kept
// outside the function that calls setjmp, and no C++ object lives across the jump.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "image/decoders.h"

namespace image::detail {
namespace {

constexpr std::size_t kChunk = 4096;
// The largest picture accepted, in pixels. A header states any size up to 65535 x 65535 in a few
// bytes; a larger picture is refused before libjpeg or the decode allocates anything for it.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg reads through this source: the embedded stream, a chunk at a time.
struct Source {
  jpeg_source_mgr pub;
  EmbeddedStream* stream;
  JOCTET buffer[kChunk];
};

// Everything the decode changes, kept by the caller of the function that calls setjmp.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  Source source;
  unsigned char* pixels;
  int width, height, components;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings and traces are neither shown nor counted.
void NoOutput(j_common_ptr) {}
void NoEmit(j_common_ptr, int) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  std::size_t n = source->stream->Read(source->buffer, kChunk);
  if (n == 0) {
    // Past the end of the data: libjpeg's own answer, an end-of-image marker, lets it finish
    // with what it has (as a warning, which stays silent).
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    cinfo->err->emit_message(reinterpret_cast<j_common_ptr>(cinfo), -1);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    n = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  const auto wanted = static_cast<std::size_t>(count);
  if (wanted <= source->pub.bytes_in_buffer) {
    source->pub.next_input_byte += wanted;
    source->pub.bytes_in_buffer -= wanted;
    return;
  }
  EmbeddedStream* stream = source->stream;
  const std::size_t beyond = wanted - source->pub.bytes_in_buffer;
  const std::size_t left = stream->Length() - stream->Position();
  stream->Seek(stream->Position() + (beyond < left ? beyond : left));
  source->pub.bytes_in_buffer = 0;
}

// The decode proper. Returns false for data it does not take; a fatal libjpeg error comes back
// here through longjmp and gives false as well, having freed everything.
bool Run(DecodeState* s, EmbeddedStream* stream) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  cinfo->err = jpeg_std_error(&s->error.pub);
  s->error.pub.error_exit = ErrorExit;
  s->error.pub.output_message = NoOutput;
  s->error.pub.emit_message = NoEmit;
  if (setjmp(s->error.jump)) {
    jpeg_destroy_decompress(cinfo);
    std::free(s->pixels);
    s->pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(cinfo);
  s->source.stream = stream;
  s->source.pub.next_input_byte = nullptr;
  s->source.pub.bytes_in_buffer = 0;
  s->source.pub.init_source = InitSource;
  s->source.pub.fill_input_buffer = FillInputBuffer;
  s->source.pub.skip_input_data = SkipInputData;
  s->source.pub.resync_to_restart = jpeg_resync_to_restart;
  s->source.pub.term_source = TermSource;
  cinfo->src = &s->source.pub;

  // libjpeg's defaults stay as they are: accurate integer inverse DCT, smooth chroma
  // upsampling, RGB out of YCbCr.
  jpeg_read_header(cinfo, TRUE);
  if (std::uint64_t{cinfo->image_width} * cinfo->image_height > kMaxPixels) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_start_decompress(cinfo);
  const int components = cinfo->output_components;
  if ((components != 1 && components != 3) || cinfo->output_width == 0 ||
      cinfo->output_height == 0) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(cinfo->output_width) * components;
  s->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * cinfo->output_height));
  if (!s->pixels) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = s->pixels + static_cast<std::size_t>(cinfo->output_scanline) * rowBytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  s->width = static_cast<int>(cinfo->output_width);
  s->height = static_cast<int>(cinfo->output_height);
  s->components = components;
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(EmbeddedStream* stream, Decoded* out) {
  unsigned char marker[2];
  if (stream->Read(marker, 2) != 2 || marker[0] != 0xFF || marker[1] != 0xD8) return false;
  stream->Seek(0);

  DecodeState* s = static_cast<DecodeState*>(std::calloc(1, sizeof(DecodeState)));
  if (!s) return false;
  const bool decoded = Run(s, stream);
  if (decoded) {
    out->width = s->width;
    out->height = s->height;
    out->components = s->components;
    out->pixels = s->pixels;
  }
  std::free(s);
  return decoded;
}

}  // namespace image::detail
