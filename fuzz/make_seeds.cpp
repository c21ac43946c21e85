// Writes the fuzzers' seed corpus: small valid files of every kind the decoders take, made here
// (tones and a drawn gradient), so the fuzzers start from real structure rather than noise.
//   fuzz_seeds <folder>   writes <folder>/sound/... and <folder>/picture/...
#include <sys/stat.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
// libjpeg needs FILE declared first.
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A short tone as a RIFF WAVE file with the given layout.
Bytes Wav(int channels, int bits, std::uint32_t rate, int frames) {
  Bytes data;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double s = std::sin(i * (0.05 + 0.03 * c));
      if (bits == 8) {
        data.push_back(static_cast<std::uint8_t>(128 + std::lround(s * 100)));
      } else {
        Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 20000))));
      }
    }
  }
  Bytes b = {'R', 'I', 'F', 'F'};
  Put32(b, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(channels));
  Put32(b, rate);
  const unsigned block = static_cast<unsigned>(channels * bits / 8);
  Put32(b, rate * block);
  Put16(b, block);
  Put16(b, static_cast<unsigned>(bits));
  for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
  Put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

// A short tone as Ogg Vorbis through libvorbisenc.
Bytes Vorbis(int channels, long rate, int frames) {
  Bytes out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  auto append = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) append(page);

  float** buffer = vorbis_analysis_buffer(&vd, frames);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) buffer[c][i] = 0.5f * std::sin(i * (0.05f + 0.02f * c));
  }
  vorbis_analysis_wrote(&vd, frames);
  vorbis_analysis_wrote(&vd, 0);
  ogg_packet packet;
  bool done = false;
  while (!done && vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &packet)) {
      ogg_stream_packetin(&os, &packet);
      while (ogg_stream_pageout(&os, &page) != 0) {
        append(page);
        if (ogg_page_eos(&page)) done = true;
      }
    }
  }
  while (ogg_stream_flush(&os, &page) != 0) append(page);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// A small gradient picture as JPEG through libjpeg.
Bytes Jpeg(int width, int height, int components, bool progressive) {
  std::vector<JSAMPLE> pixels(static_cast<std::size_t>(width * height * components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        pixels[static_cast<std::size_t>((y * width + x) * components + c)] =
            static_cast<JSAMPLE>((x * 16 + y * 8 + c * 60) & 0xff);
      }
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[static_cast<std::size_t>(cinfo.next_scanline * width * components)];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string sound = root + "/sound/";
  const std::string picture = root + "/picture/";
  mkdir(root.c_str(), 0755);
  mkdir(sound.c_str(), 0755);
  mkdir(picture.c_str(), 0755);

  const Bytes ogg = Vorbis(1, 8000, 600);
  const Bytes oggStereo = Vorbis(2, 11025, 400);
  const bool ok = WriteFile(sound + "mono8.wav", Wav(1, 8, 8000, 40)) &&
                  WriteFile(sound + "stereo8.wav", Wav(2, 8, 11025, 30)) &&
                  WriteFile(sound + "mono16.wav", Wav(1, 16, 22050, 40)) &&
                  WriteFile(sound + "stereo16.wav", Wav(2, 16, 44100, 25)) &&
                  !ogg.empty() && WriteFile(sound + "mono.ogg", ogg) && !oggStereo.empty() &&
                  WriteFile(sound + "stereo.ogg", oggStereo) &&
                  WriteFile(picture + "rgb.jpg", Jpeg(16, 8, 3, false)) &&
                  WriteFile(picture + "grey.jpg", Jpeg(8, 8, 1, false)) &&
                  WriteFile(picture + "progressive.jpg", Jpeg(24, 16, 3, true));
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: could not write the seeds under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
