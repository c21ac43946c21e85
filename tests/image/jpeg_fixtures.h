#pragma once
// Small JPEG files made with libjpeg's compressor, and a reference decode with libjpeg's default
// parameters, for the tests of the picture loading and painting.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

struct EncodeOptions {
  int quality = 90;
  bool jfif = true;
  // Each component in a scan of its own (baseline sequential still), for multi-scan files.
  bool separateScans = false;
  bool progressive = false;
};

// Encodes width x height pixels of `components` bytes each: 1 grey, 3 RGB, 4 CMYK.
Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int components,
                 EncodeOptions options = {});

// A reference decode with libjpeg's defaults (independent of the image facility).
struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  bool progressive = false;
  bool jfif = false;
  int jfifMajor = 0, jfifMinor = 0, densityUnit = 0, xDensity = 0, yDensity = 0;
  int colourSpace = 0;  // J_COLOR_SPACE of the file
  std::vector<int> hSampling, vSampling;
  Bytes pixels;  // output pixels, `components` bytes each, rows top down
};
Decoded DecodeJpeg(const Bytes& bytes);

// The payloads of all segments with the given marker (0xC4 for Huffman tables and so on), in
// file order, up to the first start-of-scan.
std::vector<Bytes> Segments(const Bytes& jpeg, unsigned char marker);

// The offset of the first segment with the given marker (of its FF byte) among the file's own
// segments up to the first start-of-scan (segments' contents, such as a thumbnail, are
// skipped); 0 when there is none.
std::size_t SegmentOffset(const Bytes& jpeg, unsigned char marker);

// Offsets of the start-of-scan markers (FF DA) in the file.
std::vector<std::size_t> ScanOffsets(const Bytes& jpeg);

Bytes ReadFile(const std::string& path);

// A test picture of RGB pixels with flat 16 x 16 blocks of exact (0, 0, 0) and (1, 1, 1) among
// colours, so that its decode holds both colours.
Bytes KeyColourPixels(int width, int height);

}  // namespace fixtures
