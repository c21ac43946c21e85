/*
 * Makes JPEG files in memory with libjpeg, decodes them again as the reference for comparisons,
 * and finds markers in the bytes so that tests can damage chosen places. Decoding runs in two
 * halves: RunDecode makes the libjpeg calls on plain heap state that survives a longjmp, and
 * DecodeJpeg copies the results out and frees everything. A decoding error gives a result without
 * ok set, while encoding keeps libjpeg's standard handler, which ends the process.
 */
#include "jpeg_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace fixtures {
namespace {

// pub must stay the first member: libjpeg holds a pointer to it, and JumpOut casts that pointer
// back to the whole ErrorJump.
struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr) {}

// DecodeJpeg allocates this zeroed, so pixels is null until the buffer exists and can be freed
// after a failure at any point.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorJump error;
  unsigned char* pixels;
  std::size_t size;
  // Read before the decode finishes, when libjpeg frees its per-image memory.
  int components;
  int hSampling[4], vSampling[4];
};

// On true the decompressor is still alive and the caller must destroy it; on false it is already
// destroyed. No local here has a destructor, since longjmp would skip it.
bool RunDecode(DecodeState* s, const Bytes* bytes) {
  s->cinfo.err = jpeg_std_error(&s->error.pub);
  s->error.pub.error_exit = JumpOut;
  s->error.pub.output_message = Quiet;
  if (setjmp(s->error.jump)) {
    jpeg_destroy_decompress(&s->cinfo);
    return false;
  }
  jpeg_create_decompress(&s->cinfo);
  jpeg_mem_src(&s->cinfo, bytes->data(), static_cast<unsigned long>(bytes->size()));
  jpeg_read_header(&s->cinfo, TRUE);
  jpeg_start_decompress(&s->cinfo);
  s->components = s->cinfo.num_components < 4 ? s->cinfo.num_components : 4;
  for (int i = 0; i < s->components; ++i) {
    s->hSampling[i] = s->cinfo.comp_info[i].h_samp_factor;
    s->vSampling[i] = s->cinfo.comp_info[i].v_samp_factor;
  }
  const std::size_t row =
      static_cast<std::size_t>(s->cinfo.output_width) * s->cinfo.output_components;
  s->size = row * s->cinfo.output_height;
  s->pixels = static_cast<unsigned char*>(std::malloc(s->size));
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    JSAMPROW r = s->pixels + static_cast<std::size_t>(s->cinfo.output_scanline) * row;
    jpeg_read_scanlines(&s->cinfo, &r, 1);
  }
  jpeg_finish_decompress(&s->cinfo);
  return true;  // the caller reads the header fields, then destroys
}

}  // namespace

Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int components,
                 EncodeOptions options) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates and grows the output itself; buffer and size are final
  // only after jpeg_finish_compress, and the memory is then the caller's to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Needs in_color_space set first and resets the other compression parameters, so the options
  // must be applied after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  cinfo.write_JFIF_header = options.jfif ? TRUE : FALSE;
  jpeg_scan_info scans[4];
  if (options.separateScans) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      scans[c] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
    }
    cinfo.scan_info = scans;
    cinfo.num_scans = cinfo.num_components;
  }
  // Replaces a scan script set above, so progressive wins when both options are on.
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t row = static_cast<std::size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = const_cast<unsigned char*>(pixels.data() + cinfo.next_scanline * row);
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Decoded DecodeJpeg(const Bytes& bytes) {
  Decoded d;
  auto* s = static_cast<DecodeState*>(std::calloc(1, sizeof(DecodeState)));
  if (RunDecode(s, &bytes)) {
    const jpeg_decompress_struct& c = s->cinfo;
    d.ok = true;
    d.width = static_cast<int>(c.output_width);
    d.height = static_cast<int>(c.output_height);
    d.components = c.output_components;
    d.progressive = c.progressive_mode;
    d.jfif = c.saw_JFIF_marker;
    d.jfifMajor = c.JFIF_major_version;
    d.jfifMinor = c.JFIF_minor_version;
    d.densityUnit = c.density_unit;
    d.xDensity = c.X_density;
    d.yDensity = c.Y_density;
    d.colourSpace = c.jpeg_color_space;
    d.hSampling.assign(s->hSampling, s->hSampling + s->components);
    d.vSampling.assign(s->vSampling, s->vSampling + s->components);
    d.pixels.assign(s->pixels, s->pixels + s->size);
    jpeg_destroy_decompress(&s->cinfo);
  }
  std::free(s->pixels);
  std::free(s);
  return d;
}

namespace {
// Calls visit(offset, marker, length) for each segment up to and including the first
// start-of-scan.
template <typename Visit>
void EachSegment(const Bytes& jpeg, Visit visit) {
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const unsigned char m = jpeg[i + 1];
    // The length counts its own two bytes but not the marker's two, so the step is 2 + length: a
    // segment at 2 with length 16 is followed by one at 20.
    const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (i + 2 + length > jpeg.size()) break;
    visit(i, m, length);
    if (m == 0xDA) break;
    i += 2 + length;
  }
}
}  // namespace

std::vector<Bytes> Segments(const Bytes& jpeg, unsigned char marker) {
  std::vector<Bytes> found;
  EachSegment(jpeg, [&](std::size_t at, unsigned char m, std::size_t length) {
    if (m == marker)
      found.emplace_back(jpeg.begin() + static_cast<long>(at + 4),
                         jpeg.begin() + static_cast<long>(at + 2 + length));
  });
  return found;
}

// Gives the first match, or 0 when there is none up to the first start-of-scan; 0 is free for that
// because the walk starts at 2.
std::size_t SegmentOffset(const Bytes& jpeg, unsigned char marker) {
  std::size_t found = 0;
  EachSegment(jpeg, [&](std::size_t at, unsigned char m, std::size_t) {
    if (m == marker && found == 0) found = at;
  });
  return found;
}

// Searches bytes rather than segments, since EachSegment stops at the first scan. Inside coded
// data a 0xFF byte is followed by 0x00 or a restart marker, so no scan is found there by mistake.
std::vector<std::size_t> ScanOffsets(const Bytes& jpeg) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) offsets.push_back(i);
  }
  return offsets;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes KeyColourPixels(int width, int height) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Squares of 16 pixels match the 16 by 16 units of a JPEG with halved chroma, so no unit
      // holds two squares' colours. At width 64, pixel (20, 40) is in square 2 * 4 + 1 = 9, and 9
      // % 4 = 1 makes it near-black.
      const int block = (y / 16) * ((width + 15) / 16) + x / 16;
      switch (block % 4) {
        case 0:
          p[0] = p[1] = p[2] = 0;
          break;
        case 1:
          p[0] = p[1] = p[2] = 1;
          break;
        case 2:
          p[0] = 200, p[1] = 40, p[2] = 40;
          break;
        default:
          p[0] = static_cast<unsigned char>(x * 5), p[1] = static_cast<unsigned char>(y * 3),
          p[2] = 90;
          break;
      }
    }
  }
  return rgb;
}

}  // namespace fixtures
