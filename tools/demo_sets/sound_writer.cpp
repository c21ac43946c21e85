/*
 * Turns interleaved float samples into the bytes of a complete WAV or Ogg Vorbis file, built in
 * memory, and saves such bytes to disk. Both encoders append to one growing byte vector through
 * the small helpers, so bytes land in file order. An empty vector from the Vorbis encoder means
 * that it refused the settings, so callers check for that before saving.
 */
#include "sound_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soundwriter {
namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// Low half first, so 44100 (0xAC44) becomes 44 AC 00 00 on a host of either byte order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

float Clip(float x) { return std::min(1.0f, std::max(-1.0f, x)); }

// Copies the page at once, because its pointers lead into memory of the Ogg stream that later
// calls reuse.
void AppendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> WavBytes(int bits, int channels, int rate,
                                   const std::vector<float>& samples) {
  const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits / 8);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes + 1);
  PutTag(out, "RIFF");
  // Counts everything after these first 8 bytes, pad included: three 8-bit mono samples give 36 +
  // 3 + 1 = 40 in a file of 48 bytes.
  Put32(out, 36 + dataBytes + (dataBytes & 1));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // integer PCM
  Put16(out, static_cast<unsigned>(channels));
  Put32(out, static_cast<std::uint32_t>(rate));
  Put32(out,
        static_cast<std::uint32_t>(rate) * bytesPerSample * static_cast<std::uint32_t>(channels));
  Put16(out, bytesPerSample * static_cast<unsigned>(channels));
  Put16(out, static_cast<unsigned>(bits));
  PutTag(out, "data");
  // Unlike the RIFF size, this leaves out the pad byte.
  Put32(out, dataBytes);
  for (const float s : samples) {
    if (bits == 8) {
      // 8-bit WAV is unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
      out.push_back(static_cast<std::uint8_t>(std::lrint(Clip(s) * 127.0f) + 128));
    } else {
      // The 16-bit cast keeps the two's complement pattern: -1 gives -32767, stored as 0x8001.
      Put16(out, static_cast<unsigned>(static_cast<std::uint16_t>(std::lrint(Clip(s) * 32767.0f))));
    }
  }
  if (dataBytes & 1) out.push_back(0);  // chunks are padded to an even length
  return out;
}

std::vector<std::uint8_t> VorbisBytes(int channels, int rate, const std::vector<float>& samples,
                                      float quality, int serial) {
  std::vector<std::uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushing ends the header pages here, since Vorbis audio must begin on a fresh page.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t kChunk = 1024;
  bool endOfStream = false;
  for (std::size_t done = 0; !endOfStream;) {
    // 2500 frames go in as 1024, 1024, 452 and then 0; that last empty pass ends the stream.
    const std::size_t n = std::min(kChunk, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t f = 0; f < n; ++f) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][f] = samples[(done + f) * static_cast<std::size_t>(channels) +
                                 static_cast<std::size_t>(c)];
        }
      }
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0 marks the end of the input
    done += n;
    // A chunk may complete no block or several, so drain all that are ready before adding input.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) endOfStream = true;
        }
      }
    }
    // Writes out a last page that is only partly full and ends the loop even if no end page was
    // seen above.
    if (n == 0) {
      while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
      endOfStream = true;
    }
  }

  // Torn down in reverse order of setup; the info goes last because the encoder state refers to
  // it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first so that it happens even after a short write; buffered bytes can also fail
  // only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace soundwriter
