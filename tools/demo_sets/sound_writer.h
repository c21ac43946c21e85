#pragma once
// Writers for the two kinds of voice file: RIFF WAVE (integer PCM) and Ogg Vorbis. Used by the
// demo-set generator and by tests that need real files of either kind.
#include <cstdint>
#include <string>
#include <vector>

namespace soundwriter {

// A RIFF WAVE file of 8-bit unsigned or 16-bit signed PCM. `samples` are interleaved frames in
// [-1, 1] (values beyond are clipped).
std::vector<std::uint8_t> WavBytes(int bits, int channels, int rate,
                                   const std::vector<float>& samples);

// An Ogg Vorbis stream (variable bit rate at the given quality, -0.1 to 1) of interleaved frames.
// The same input and serial number always give the same bytes.
std::vector<std::uint8_t> VorbisBytes(int channels, int rate, const std::vector<float>& samples,
                                      float quality = 0.5f, int serial = 1);

// Writes the bytes to the file, replacing it. False when it cannot be written.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace soundwriter
