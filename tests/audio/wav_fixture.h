#pragma once
// Builds RIFF WAVE files byte by byte, so that tests can lay out chunks in any order, with any
// sizes, claimed or real.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wavfixture {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

struct Chunk {
  std::string id;
  Bytes body;
  std::optional<std::uint32_t> claimed;  // the stated length, when it differs from the body's
  bool pad = true;                       // odd bodies get the pad byte RIFF asks for
};

// The body of a "fmt " chunk: the 16 bytes every format chunk starts with, then `extra`.
inline Chunk Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits,
                 Bytes extra = {}) {
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  const std::uint32_t block = channels * ((bits + 7) / 8);
  Put32(b, rate * block);
  Put16(b, block);
  Put16(b, bits);
  b.insert(b.end(), extra.begin(), extra.end());
  return Chunk{"fmt ", b, std::nullopt, true};
}

inline Chunk Data(Bytes body) { return Chunk{"data", std::move(body), std::nullopt, true}; }

inline Bytes Samples16(const std::vector<std::int16_t>& samples) {
  Bytes b;
  for (const std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

inline Bytes Riff(const std::vector<Chunk>& chunks, const std::string& form = "WAVE") {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  b.insert(b.end(), form.begin(), form.end());
  for (const Chunk& c : chunks) {
    b.insert(b.end(), c.id.begin(), c.id.end());
    Put32(b, c.claimed.value_or(static_cast<std::uint32_t>(c.body.size())));
    b.insert(b.end(), c.body.begin(), c.body.end());
    if (c.pad && (c.body.size() & 1)) b.push_back(0);
  }
  const std::uint32_t riffSize = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
  return b;
}

// A plain 16-bit PCM file.
inline Bytes Wav16(unsigned channels, std::uint32_t rate,
                   const std::vector<std::int16_t>& samples) {
  return Riff({Fmt(1, channels, rate, 16), Data(Samples16(samples))});
}

}  // namespace wavfixture
