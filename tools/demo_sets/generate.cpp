// demo-sets: synthesises the demo sample sets into the given sets folder, so that the drum
// player has something to play right after it is built. Every sound is made here from simple
// oscillators and a fixed-seed noise generator, so the files are the same at every build.
//
//   demo-sets <sets folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_kits.h"
#include "sound_writer.h"
#include "voices/voice_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise in [-1, 1] (xorshift32).
struct Noise {
  std::uint32_t state;
  float operator()() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// One-pole high-pass filter: keeps the hiss of noise and the edges of square waves.
struct HighPass {
  float coefficient;
  float lastIn = 0, lastOut = 0;
  float operator()(float x) {
    lastOut = coefficient * (lastOut + x - lastIn);
    lastIn = x;
    return lastOut;
  }
};

float Square(double phase) { return std::fmod(phase, 1.0) < 0.5 ? 1.0f : -1.0f; }

// A sound drawn frame by frame: `voice(t, channel)` gives the sample at time t in seconds.
std::vector<float> Render(int rate, int channels, double seconds,
                          const std::function<float(double t, int channel)>& voice) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          voice(static_cast<double>(f) / rate, c);
    }
  }
  // Peak at 0.5 for now (the kit's level is set once all its voices are made), with a 2 ms
  // fade-out so the end does not click.
  float peak = 0;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  const float gain = peak > 0 ? 0.5f / peak : 0.0f;
  const std::size_t fade = static_cast<std::size_t>(0.002 * rate);
  for (std::size_t f = 0; f < frames; ++f) {
    const float ramp =
        f + fade >= frames ? static_cast<float>(frames - f) / static_cast<float>(fade) : 1.0f;
    for (int c = 0; c < channels; ++c)
      samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] *= gain * ramp;
  }
  return samples;
}

// Bass drum: a sine whose pitch falls from `high` to `low`, with a short click at the start.
std::vector<float> Kick(int rate, int channels, double high, double low, double decay,
                        double seconds) {
  double phase = 0;
  Noise noise{0x1234567u};
  double lastT = -1;
  float value = 0;
  return Render(rate, channels, seconds, [&](double t, int) {
    if (t != lastT) {  // one oscillator step per frame, whatever the channel count
      lastT = t;
      const double frequency = low + (high - low) * std::exp(-t / 0.04);
      phase += frequency / rate;
      const float click = t < 0.004 ? 0.5f * noise() * static_cast<float>(1.0 - t / 0.004) : 0.0f;
      value = static_cast<float>(std::sin(2 * kPi * phase) * std::exp(-t / decay)) + click;
    }
    return value;
  });
}

// Snare: two short tones for the shell and a longer burst of high-passed noise for the wires.
// In stereo each channel has its own noise, which makes the snare wide.
std::vector<float> Snare(int rate, int channels, double tone, double snappy, std::uint32_t seed) {
  std::vector<Noise> noise;
  std::vector<HighPass> filter;
  for (int c = 0; c < channels; ++c) {
    noise.push_back(Noise{seed + 977u * static_cast<std::uint32_t>(c)});
    filter.push_back(HighPass{0.7f});
  }
  return Render(rate, channels, 0.35, [&](double t, int c) {
    const double body = (std::sin(2 * kPi * tone * t) + 0.6 * std::sin(2 * kPi * tone * 1.84 * t)) *
                        std::exp(-t / 0.05);
    const double wires = filter[c](noise[c]()) * std::exp(-t / snappy);
    return static_cast<float>(0.6 * body + wires);
  });
}

// Tom: a sine that settles on its pitch after a short upward bend, slowly dying away.
std::vector<float> Tom(int rate, int channels, double pitch, double decay, double pan) {
  double phase = 0;
  double lastT = -1;
  float value = 0;
  return Render(rate, channels, 0.7, [&](double t, int c) {
    if (t != lastT) {
      lastT = t;
      phase += pitch * (1.0 + 0.6 * std::exp(-t / 0.03)) / rate;
      value = static_cast<float>(std::sin(2 * kPi * phase) * std::exp(-t / decay));
    }
    if (channels == 1) return value;
    return static_cast<float>(value * (c == 0 ? 1.0 - pan : 1.0 + pan));
  });
}

// Metal: six detuned square waves, high-passed, the ringing body of hats and cymbals.
float Metal(double t, double scale) {
  static const double kRatios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  float sum = 0;
  for (const double r : kRatios) sum += Square(r * scale * t);
  return sum / 6.0f;
}

// Closed hi-hat: metal and noise, high-passed, gone within a tenth of a second.
std::vector<float> Hat(int rate, int channels, double scale, std::uint32_t seed) {
  std::vector<Noise> noise;
  std::vector<HighPass> filter;
  for (int c = 0; c < channels; ++c) {
    noise.push_back(Noise{seed + 131u * static_cast<std::uint32_t>(c)});
    filter.push_back(HighPass{0.55f});
  }
  return Render(rate, channels, 0.15, [&](double t, int c) {
    const float raw = 0.6f * Metal(t, scale) + 0.5f * noise[c]();
    return static_cast<float>(filter[c](raw) * std::exp(-t / 0.025));
  });
}

// Crash cymbal: bright noise over metal, with a long decay.
std::vector<float> Crash(int rate, int channels, double decay, double seconds, std::uint32_t seed) {
  std::vector<Noise> noise;
  std::vector<HighPass> filter;
  for (int c = 0; c < channels; ++c) {
    noise.push_back(Noise{seed + 7919u * static_cast<std::uint32_t>(c)});
    filter.push_back(HighPass{0.6f});
  }
  return Render(rate, channels, seconds, [&](double t, int c) {
    const float raw = 0.35f * Metal(t, 1.7 + 0.01 * c) + 0.8f * noise[c]();
    const double attack = std::min(1.0, t / 0.003);
    return static_cast<float>(filter[c](raw) * attack * std::exp(-t / decay));
  });
}

struct VoiceFile {
  const char* name;
  enum Kind { Wav8, Wav16, Vorbis } kind;
  int rate;
  int channels;
  std::function<std::vector<float>(int rate, int channels)> make;
};

struct Kit {
  const char* name;
  std::vector<VoiceFile> voices;
};

std::vector<Kit> Kits() {
  return {
      {kDemoKitNames[0],
       {
           {VoiceFileName(VoiceId::Red), VoiceFile::Wav16, 44100, 2,
            [](int r, int c) { return Snare(r, c, 185, 0.12, 11); }},
           {VoiceFileName(VoiceId::Blue), VoiceFile::Wav16, 44100, 1,
            [](int r, int c) { return Tom(r, c, 196, 0.22, 0); }},
           {VoiceFileName(VoiceId::Green), VoiceFile::Wav8, 22050, 1,
            [](int r, int c) { return Tom(r, c, 110, 0.3, 0); }},
           {VoiceFileName(VoiceId::Yellow), VoiceFile::Wav8, 44100, 2,
            [](int r, int c) { return Hat(r, c, 1.0, 23); }},
           {VoiceFileName(VoiceId::Orange), VoiceFile::Vorbis, 44100, 2,
            [](int r, int c) { return Crash(r, c, 0.9, 2.5, 37); }},
           {VoiceFileName(VoiceId::Bass), VoiceFile::Wav16, 44100, 1,
            [](int r, int c) { return Kick(r, c, 160, 50, 0.25, 0.6); }},
       }},
      {kDemoKitNames[1],
       {
           {VoiceFileName(VoiceId::Red), VoiceFile::Wav16, 48000, 1,
            [](int r, int c) { return Snare(r, c, 240, 0.07, 101); }},
           {VoiceFileName(VoiceId::Blue), VoiceFile::Wav16, 32000, 2,
            [](int r, int c) { return Tom(r, c, 260, 0.15, 0.3); }},
           {VoiceFileName(VoiceId::Green), VoiceFile::Wav16, 32000, 2,
            [](int r, int c) { return Tom(r, c, 150, 0.2, -0.3); }},
           {VoiceFileName(VoiceId::Yellow), VoiceFile::Vorbis, 48000, 1,
            [](int r, int c) { return Hat(r, c, 1.4, 211); }},
           {VoiceFileName(VoiceId::Orange), VoiceFile::Wav16, 48000, 2,
            [](int r, int c) { return Crash(r, c, 0.6, 2.0, 307); }},
           {VoiceFileName(VoiceId::Bass), VoiceFile::Wav8, 22050, 2,
            [](int r, int c) { return Kick(r, c, 220, 45, 0.5, 1.0); }},
       }},
  };
}

// The mix of a kit's voices all struck at the same instant, sampled at `rate` (each voice read
// at its own rate by linear interpolation, left channel or mono).
double PeakOfAllAtOnce(const std::vector<VoiceFile>& voices,
                       const std::vector<std::vector<float>>& samples, int rate) {
  std::vector<double> mix;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    const std::size_t channels = static_cast<std::size_t>(voices[v].channels);
    const std::size_t frames = samples[v].size() / channels;
    const double step = static_cast<double>(voices[v].rate) / rate;
    const std::size_t outFrames = static_cast<std::size_t>(static_cast<double>(frames) / step);
    if (mix.size() < outFrames * 2) mix.resize(outFrames * 2, 0.0);
    for (std::size_t f = 0; f + 1 < outFrames; ++f) {
      const double at = static_cast<double>(f) * step;
      const std::size_t i = static_cast<std::size_t>(at);
      const double frac = at - static_cast<double>(i);
      for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t c = channels == 1 ? 0 : side;
        const double a = samples[v][i * channels + c];
        const double b = i + 1 < frames ? samples[v][(i + 1) * channels + c] : 0.0;
        mix[2 * f + side] += a + (b - a) * frac;
      }
    }
  }
  double peak = 0;
  for (const double m : mix) peak = std::max(peak, std::fabs(m));
  return peak;
}

// The mixer adds hits at full volume and limits the sum just under full scale. A kit's voices are
// set to a level at which all six pads struck together peak at kAllAtOnce, at the usual output
// rates, below where the limiter starts; the margin covers resampling, 8-bit steps and the Ogg
// Vorbis encoding.
constexpr double kAllAtOnce = 0.8;

void LevelKit(const std::vector<VoiceFile>& voices, std::vector<std::vector<float>>& samples) {
  double peak = 0;
  for (const int rate : {44100, 48000, 96000}) {
    peak = std::max(peak, PeakOfAllAtOnce(voices, samples, rate));
  }
  if (peak <= kAllAtOnce) return;
  const float gain = static_cast<float>(kAllAtOnce / peak);
  for (auto& voice : samples) {
    for (float& s : voice) s *= gain;
  }
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
  return std::filesystem::is_directory(path, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo-sets <sets folder>\n");
    return 2;
  }
  const std::string sets = argv[1];
  if (!MakeFolder(sets)) {
    std::fprintf(stderr, "demo-sets: cannot make the folder %s\n", sets.c_str());
    return 1;
  }
  int serial = 1;
  for (const Kit& kit : Kits()) {
    const std::string folder = sets + "/" + kit.name;
    if (!MakeFolder(folder)) {
      std::fprintf(stderr, "demo-sets: cannot make the folder %s\n", folder.c_str());
      return 1;
    }
    std::vector<std::vector<float>> kitSamples;
    for (const VoiceFile& voice : kit.voices) kitSamples.push_back(voice.make(voice.rate, voice.channels));
    LevelKit(kit.voices, kitSamples);
    for (std::size_t v = 0; v < kit.voices.size(); ++v) {
      const VoiceFile& voice = kit.voices[v];
      const std::vector<float>& samples = kitSamples[v];
      std::vector<std::uint8_t> bytes;
      switch (voice.kind) {
        case VoiceFile::Wav8:
          bytes = soundwriter::WavBytes(8, voice.channels, voice.rate, samples);
          break;
        case VoiceFile::Wav16:
          bytes = soundwriter::WavBytes(16, voice.channels, voice.rate, samples);
          break;
        case VoiceFile::Vorbis:
          bytes = soundwriter::VorbisBytes(voice.channels, voice.rate, samples, 0.5f, serial++);
          break;
      }
      const std::string path = folder + "/" + voice.name;
      if (bytes.empty() || !soundwriter::WriteFile(path, bytes)) {
        std::fprintf(stderr, "demo-sets: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
