// btrx-kit-drawing: draws the drum-kit picture that the drum player shows on its canvas and writes
// it as a baseline JFIF JPEG (of the size app/layout.h gives, 4:2:0 chroma, standard Huffman
// tables) with an Exif block carrying the resolution and a 91 x 128 thumbnail.
//
//   btrx-kit-drawing OUTPUT.jpg
//
// The kit is drawn from simple shapes, each rendered with 4 x 4 supersampling for smooth edges,
// onto white. The picture is loaded with black as its transparent key colour, so the darkest
// colours are lifted until no pixel of the encoded file decodes to exactly (0, 0, 0).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/layout.h"

namespace {

constexpr int kWidth = kKitPictureWidth;
constexpr int kHeight = kKitPictureHeight;
constexpr int kThumbWidth = 91;
constexpr int kThumbHeight = 128;
constexpr int kQuality = 90;
constexpr int kThumbQuality = 75;
constexpr int kSamples = 4;  // per axis and pixel
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The canvas being drawn on: floating-point RGB, rows top down.
std::vector<Rgb> canvas(static_cast<size_t>(kWidth) * kHeight, Rgb{255, 255, 255});

using Inside = std::function<bool(double x, double y)>;
using Paint = std::function<Rgb(double x, double y)>;

// Covers the pixels of the box (x0, y0)-(x1, y1) that the shape touches with its paint, each in
// proportion to the share of its sub-samples that fall inside the shape.
void Fill(double x0, double y0, double x1, double y1, const Inside& inside, const Paint& paint) {
  const int px0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int py0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int px1 = std::min(kWidth - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int py1 = std::min(kHeight - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int py = py0; py <= py1; ++py) {
    for (int px = px0; px <= px1; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          if (inside(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples)) ++hits;
        }
      }
      if (hits == 0) continue;
      Rgb& pixel = canvas[static_cast<size_t>(py) * kWidth + px];
      pixel =
          Mix(pixel, paint(px + 0.5, py + 0.5), static_cast<double>(hits) / (kSamples * kSamples));
    }
  }
}

Paint Solid(Rgb colour) {
  return [colour](double, double) { return colour; };
}

// A colour running from `top` at y0 to `bottom` at y1.
Paint Vertical(Rgb top, Rgb bottom, double y0, double y1) {
  return [=](double, double y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// A colour running from `centre` at (cx, cy) to `edge` at distance r.
Paint Radial(Rgb centre, Rgb edge, double cx, double cy, double r) {
  return [=](double x, double y) { return Mix(centre, edge, std::hypot(x - cx, y - cy) / r); };
}

void Ellipse(double cx, double cy, double rx, double ry, const Paint& paint) {
  Fill(
      cx - rx, cy - ry, cx + rx, cy + ry,
      [=](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
      },
      paint);
}

void Disc(double cx, double cy, double r, const Paint& paint) { Ellipse(cx, cy, r, r, paint); }

void Ring(double cx, double cy, double inner, double outer, const Paint& paint) {
  Fill(
      cx - outer, cy - outer, cx + outer, cy + outer,
      [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return d >= inner && d <= outer;
      },
      paint);
}

void RoundRect(double x0, double y0, double x1, double y1, double radius, const Paint& paint) {
  Fill(
      x0, y0, x1, y1,
      [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        return std::hypot(x - cx, y - cy) <= radius;
      },
      paint);
}

void Rect(double x0, double y0, double x1, double y1, const Paint& paint) {
  RoundRect(x0, y0, x1, y1, 0.0, paint);
}

struct Point {
  double x, y;
};

void Polygon(const std::vector<Point>& points, const Paint& paint) {
  double x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  Fill(
      x0, y0, x1, y1,
      [&points](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Point& a = points[i];
          const Point& b = points[j];
          if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
      },
      paint);
}

double SegmentDistance(double x, double y, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double t = std::clamp(((x - a.x) * vx + (y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(x - (a.x + t * vx), y - (a.y + t * vy));
}

// A stroke of the given width along a path of straight pieces, with round ends.
void Stroke(const std::vector<Point>& path, double width, const Paint& paint) {
  double x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (const Point& p : path) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  const double half = width / 2;
  Fill(
      x0 - half, y0 - half, x1 + half, y1 + half,
      [&path, half](double x, double y) {
        for (size_t i = 1; i < path.size(); ++i) {
          if (SegmentDistance(x, y, path[i - 1], path[i]) <= half) return true;
        }
        return false;
      },
      paint);
}

// A quadratic curve from a to b bent towards c, as a path of straight pieces.
std::vector<Point> Curve(Point a, Point c, Point b, int pieces) {
  std::vector<Point> path;
  for (int i = 0; i <= pieces; ++i) {
    const double t = static_cast<double>(i) / pieces, u = 1 - t;
    path.push_back(
        {u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
  }
  return path;
}

// Angles in degrees, counter-clockwise from the right, with "up" pointing up the picture.
double AngleOf(double dx, double dy) { return std::atan2(-dy, dx) * 180.0 / kPi; }

// A fan: the part of a disc around (cx, cy) between two directions, from radius `inner` out.
void Fan(double cx, double cy, double inner, double outer, double from, double to,
         const Paint& paint) {
  Fill(
      cx - outer, cy - outer, cx + outer, cy + outer,
      [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        if (d < inner || d > outer) return false;
        const double a = AngleOf(x - cx, y - cy);
        return a >= from && a <= to;
      },
      paint);
}

Point Towards(double cx, double cy, double angle, double distance) {
  const double rad = angle * kPi / 180.0;
  return {cx + std::cos(rad) * distance, cy - std::sin(rad) * distance};
}

// The kit's colours. The body is black and dark grey.
const Rgb kBlack{16, 16, 18};
const Rgb kBodyDark{22, 22, 25};
const Rgb kBody{38, 38, 42};
const Rgb kBodyLight{64, 64, 70};
const Rgb kEdge{88, 88, 95};
const Rgb kRed{214, 36, 40};
const Rgb kBlue{34, 92, 212};
const Rgb kGreen{36, 168, 70};
const Rgb kYellow{244, 204, 36};
const Rgb kOrange{246, 132, 28};

// A cymbal: a dark fan on a short stalk, its coloured cap at the fan's pivot.
void Cymbal(double cx, double cy, double tilt, Rgb cap, double stalkBottom) {
  RoundRect(cx - 4, cy, cx + 4, stalkBottom, 2, Vertical(kBodyLight, kBodyDark, cy, stalkBottom));
  const double from = 90 + tilt - 62, to = 90 + tilt + 62;
  Fan(cx, cy, 0, 60, from, to, Radial(kBody, kBlack, cx, cy, 60));
  Fan(cx, cy, 55, 60, from, to, Solid(kBodyLight));
  for (double a = from + 12.4; a < to - 1; a += 12.4) {
    Stroke({Towards(cx, cy, a, 14), Towards(cx, cy, a, 54)}, 1.4, Solid(kEdge));
  }
  Disc(cx, cy - 1, 12.5, Solid(kBlack));
  Disc(cx, cy - 1, 10.5, Radial(Mix(cap, Rgb{255, 255, 255}, 0.45), cap, cx - 3, cy - 4, 12));
}

// A pad: a dark drum head inside a coloured rim.
void Pad(double cx, double cy, double r, Rgb rim) {
  Disc(cx, cy + 3, r + 1, Solid(kBlack));
  Disc(
      cx, cy, r,
      Radial(Mix(rim, Rgb{255, 255, 255}, 0.25), Mix(rim, kBlack, 0.35), cx - 8, cy - 10, r * 1.6));
  Disc(cx, cy, r - 6, Radial(kBodyLight, kBodyDark, cx - 6, cy - 8, r));
  Ring(cx, cy, r - 6.8, r - 6, Solid(kBlack));
}

void DrawKit() {
  // The faint shadow under the feet and the pedal.
  Ellipse(135, 350, 122, 10, Radial(Rgb{214, 214, 214}, Rgb{252, 252, 252}, 135, 350, 122));

  // Cymbals on their stalks, standing on the base.
  Cymbal(64, 102, 14, kYellow, 152);
  Cymbal(206, 102, -14, kOrange, 152);

  // Legs with their feet, and the cross-bar between them.
  Rect(60, 230, 72, 340, Vertical(kBody, kBodyDark, 230, 340));
  Rect(198, 230, 210, 340, Vertical(kBody, kBodyDark, 230, 340));
  Rect(60, 230, 63, 340, Solid(kBodyLight));
  Rect(198, 230, 201, 340, Solid(kBodyLight));
  Rect(72, 282, 198, 293, Vertical(kBodyLight, kBodyDark, 282, 293));
  RoundRect(46, 336, 86, 348, 4, Vertical(kBody, kBlack, 336, 348));
  RoundRect(184, 336, 224, 348, 4, Vertical(kBody, kBlack, 336, 348));

  // The base: a dark slab with a lighter top face.
  RoundRect(20, 148, 250, 240, 14, Vertical(kBody, kBlack, 148, 240));
  RoundRect(20, 148, 250, 162, 7, Vertical(kEdge, kBody, 148, 162));
  Rect(26, 232, 244, 234, Solid(kBodyLight));

  // The block behind the middle pad.
  Rect(112, 128, 158, 176, Vertical(kBodyLight, kBodyDark, 128, 176));
  Rect(112, 128, 158, 134, Solid(kEdge));
  Rect(112, 128, 114, 176, Solid(kEdge));

  // The three pads: red, blue and green rims, left to right.
  Pad(70, 194, 32, kRed);
  Pad(135, 200, 32, kBlue);
  Pad(200, 194, 32, kGreen);

  // The kick pedal at the bottom centre, and its cable up to the base.
  Stroke(Curve({141, 306}, {182, 272}, {158, 238}, 24), 2.2, Solid(kBodyDark));
  RoundRect(110, 334, 160, 350, 3, Vertical(kBody, kBlack, 334, 350));
  Polygon({{120, 302}, {150, 302}, {156, 336}, {114, 336}},
          Vertical(kBodyLight, kBodyDark, 302, 336));
  Polygon({{120, 302}, {150, 302}, {151, 307}, {119, 307}}, Solid(kEdge));
  for (double y = 312; y < 332; y += 5) Stroke({{120, y}, {150, y}}, 1.2, Solid(kBlack));
  Rect(130, 296, 140, 303, Solid(kBody));
}

// Pixels as 8-bit RGB with no channel below `floor`.
std::vector<std::uint8_t> Pixels(int floor) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(canvas.size() * 3);
  for (const Rgb& p : canvas) {
    for (double v : {p.r, p.g, p.b}) {
      rgb.push_back(
          static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), floor, 255)));
    }
  }
  return rgb;
}

// The thumbnail: the picture reduced by averaging the area each thumbnail pixel covers.
std::vector<std::uint8_t> Thumbnail(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> thumb;
  for (int ty = 0; ty < kThumbHeight; ++ty) {
    const int y0 = ty * kHeight / kThumbHeight,
              y1 = std::max(y0 + 1, (ty + 1) * kHeight / kThumbHeight);
    for (int tx = 0; tx < kThumbWidth; ++tx) {
      const int x0 = tx * kWidth / kThumbWidth,
                x1 = std::max(x0 + 1, (tx + 1) * kWidth / kThumbWidth);
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) sum += rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c];
        }
        thumb.push_back(static_cast<std::uint8_t>(sum / ((y1 - y0) * (x1 - x0))));
      }
    }
  }
  return thumb;
}

using Writer = std::function<void(jpeg_compress_struct*)>;

// Encodes RGB pixels as a baseline JPEG with libjpeg's defaults: YCbCr with both chroma
// components halved in each direction, standard Huffman tables. `markers` runs after the start
// of the file, before the image data.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& rgb, int width, int height,
                                 int quality, bool jfif, const Writer& markers) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.write_JFIF_header = jfif ? TRUE : FALSE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 1;
  cinfo.density_unit = 1;  // dots per inch
  cinfo.X_density = 72;
  cinfo.Y_density = 72;
  jpeg_start_compress(&cinfo, TRUE);
  if (markers) markers(&cinfo);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPLE*>(rgb.data() + static_cast<size_t>(cinfo.next_scanline) * width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The Exif block (without its "Exif\0\0" prefix the TIFF structure, big-endian): the main
// picture's resolution in IFD0, and in IFD1 the same resolution and the JPEG thumbnail.
std::vector<std::uint8_t> ExifBlock(const std::vector<std::uint8_t>& thumbnailJpeg) {
  std::vector<std::uint8_t> b;
  // "Exif\0\0", then the TIFF header: big-endian ("MM"), the magic number 42 ('*').
  for (char c : {'E', 'x', 'i', 'f', '\0', '\0', 'M', 'M', '\0', '*'})
    b.push_back(static_cast<std::uint8_t>(c));
  const size_t base = 6;
  auto u16 = [&b](unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8)), b.push_back(static_cast<std::uint8_t>(v));
  };
  auto u32 = [&](unsigned v) { u16(v >> 16), u16(v & 0xFFFF); };
  auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
    u16(tag), u16(type), u16(count >> 16), u16(count & 0xFFFF);
    if (type == 3)
      u16(value), u16(0);  // a SHORT sits left-aligned in the value field
    else
      u32(value);
  };
  constexpr unsigned kShort = 3, kLong = 4, kRational = 5;
  // Layout: header 8, IFD0 (3 entries) 42, two rationals 16, IFD1 (6 entries) 78, two rationals
  // 16, then the thumbnail.
  const unsigned ifd0 = 8, rational0 = ifd0 + 42, ifd1 = rational0 + 16, rational1 = ifd1 + 78,
                 thumb = rational1 + 16;
  u32(ifd0);
  u16(3);
  entry(0x011A, kRational, 1, rational0);      // XResolution
  entry(0x011B, kRational, 1, rational0 + 8);  // YResolution
  entry(0x0128, kShort, 1, 2);                 // ResolutionUnit: inches
  u32(ifd1);
  u32(72), u32(1), u32(72), u32(1);
  u16(6);
  entry(0x0103, kShort, 1, 6);  // Compression: JPEG
  entry(0x011A, kRational, 1, rational1);
  entry(0x011B, kRational, 1, rational1 + 8);
  entry(0x0128, kShort, 1, 2);
  entry(0x0201, kLong, 1, thumb);                                        // JPEGInterchangeFormat
  entry(0x0202, kLong, 1, static_cast<unsigned>(thumbnailJpeg.size()));  // ...Length
  u32(0);
  u32(72), u32(1), u32(72), u32(1);
  if (b.size() - base != thumb) std::abort();
  b.insert(b.end(), thumbnailJpeg.begin(), thumbnailJpeg.end());
  return b;
}

// Decodes with libjpeg's default parameters and counts the pixels that come out as (0, 0, 0).
long BlackPixels(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  std::vector<std::uint8_t> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  long black = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (size_t i = 0; i + 2 < row.size(); i += 3) {
      if (row[i] == 0 && row[i + 1] == 0 && row[i + 2] == 0) ++black;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return black;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
    return 2;
  }
  DrawKit();
  // Lift the darkest colours step by step until nothing decodes to the transparent key colour.
  for (int floor = 12; floor <= 40; floor += 2) {
    const std::vector<std::uint8_t> rgb = Pixels(floor);
    const std::vector<std::uint8_t> thumb =
        Encode(Thumbnail(rgb), kThumbWidth, kThumbHeight, kThumbQuality, false, {});
    const std::vector<std::uint8_t> exif = ExifBlock(thumb);
    const std::vector<std::uint8_t> jpeg =
        Encode(rgb, kWidth, kHeight, kQuality, true, [&exif](jpeg_compress_struct* c) {
          jpeg_write_marker(c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
        });
    if (BlackPixels(jpeg) != 0) continue;
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
    std::printf("%s: %zu bytes, darkest level %d\n", argv[1], jpeg.size(), floor);
    return 0;
  }
  std::fprintf(stderr, "%s: the darkest colours still decode to black\n", argv[0]);
  return 1;
}
