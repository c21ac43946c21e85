// The limiter at the end of the mix, measured: what it does to a loud pile-up beside hard
// clipping, what it costs per output frame beside the mix, that it delays nothing, and how soon
// the gain comes back. Prints one table.
//
//   build/bench-bin/audio_limiter_figures
//
// Distortion: two decaying tones as two playbacks through the mixer, a kick-like 100 Hz (time
// constant 150 ms) and a 3 kHz (80 ms), each peaking at -1 dBFS and starting together, so the sum
// peaks at about +5 dBFS. Over the first 100 ms (Hann window) it is the energy outside +-60 Hz of
// the two tones over the energy inside, in dB: what the window leaks by itself, what hard
// clipping at full scale adds, what a plain peak follower adds, and what the player's limiter
// adds.
//
// Steady low tones: a sine 6 dB over the threshold and one at 0 dBFS, from 30 to 120 Hz in
// quarter-hertz steps, each a playback of 1 s; from 100 ms on (the first crest has set the gain)
// the gain's ripple and what is left after the best-fitting sine of the tone's frequency is taken
// out, the worst of 30-60 Hz (a kick's fundamental) and of 30-120 Hz.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "audio/limiter.h"
#include "audio/mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 128;
constexpr double kPi = 3.14159265358979323846;

double Db(double ratio) { return 10.0 * std::log10(ratio); }
double PeakDb(const std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return 20.0 * std::log10(peak);
}

// A decaying tone as an interleaved stereo sound of `seconds`.
std::vector<float> DecayingTone(double hz, double timeConstant, double peakDb, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const double amplitude = std::pow(10.0, peakDb / 20.0);
  std::vector<float> s(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    const auto v =
        static_cast<float>(amplitude * std::cos(2 * kPi * hz * t) * std::exp(-t / timeConstant));
    s[2 * f] = s[2 * f + 1] = v;
  }
  return s;
}

// The sounds played together through a mixer, in the output's buffers; `frames` frames.
std::vector<float> ThroughMixer(const std::vector<const std::vector<float>*>& sounds,
                                std::size_t frames) {
  audio::Mixer mixer;
  mixer.SetRate(kRate);
  std::uint32_t id = 0;
  for (const auto* s : sounds) mixer.Start(s->data(), s->size() / 2, id++);
  std::vector<float> out(2 * frames);
  for (std::size_t done = 0; done < frames; done += kBuffer) {
    mixer.Mix(out.data() + 2 * done,
              static_cast<int>(std::min<std::size_t>(kBuffer, frames - done)));
  }
  return out;
}

// The plain sum, and the sum after `shape` (in the output's buffers).
std::vector<float> Sum(const std::vector<const std::vector<float>*>& sounds, std::size_t frames) {
  std::vector<float> out(2 * frames, 0.0f);
  for (const auto* s : sounds) {
    for (std::size_t i = 0; i < std::min(out.size(), s->size()); ++i) out[i] += (*s)[i];
  }
  return out;
}
std::vector<float> Limited(std::vector<float> s, const audio::LimiterShape& shape) {
  audio::PeakLimiter limiter(shape, kRate);
  for (std::size_t done = 0; done < s.size() / 2; done += kBuffer) {
    limiter.Process(s.data() + 2 * done, std::min<std::size_t>(kBuffer, s.size() / 2 - done));
  }
  return s;
}

// Energy outside +-60 Hz of the tones over the energy inside, left channel, the first 100 ms
// under a Hann window, on 1 Hz bins (zero-padded to one second).
double OutsideOverInside(const std::vector<float>& stereo, const std::vector<double>& tones) {
  const int n = kRate / 10;
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
    x[i] = hann * stereo[2 * static_cast<std::size_t>(i)];
  }
  double inside = 0, outside = 0;
  for (int bin = 0; bin <= kRate / 2; ++bin) {
    // Goertzel: the bin's power without a table.
    const double w = 2 * kPi * bin / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    const bool near = std::any_of(tones.begin(), tones.end(),
                                  [&](double hz) { return std::fabs(bin - hz) <= 60; });
    (near ? inside : outside) += power;
  }
  return Db(outside / inside);
}

// A steady sine of `hz` peaking at `peakDb`, `seconds` long, as an interleaved stereo sound.
std::vector<float> SteadySine(double hz, double peakDb, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const double amplitude = std::pow(10.0, peakDb / 20.0);
  std::vector<float> s(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    s[2 * f] = s[2 * f + 1] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * t));
  }
  return s;
}

// What the limiter does to a steady tone once it has settled, left channel, frames [from, to):
// the gain's ripple (loudest over quietest gain, in dB, on samples above a tenth of the peak),
// and what is left after the best-fitting sine of the tone's frequency is taken out, over the
// output's energy, in dB.
struct Steadiness {
  double rippleDb;
  double residualDb;
};
Steadiness SteadinessOf(const std::vector<float>& in, const std::vector<float>& out, double hz,
                        std::size_t from, std::size_t to) {
  float peak = 0;
  for (std::size_t f = from; f < to; ++f) peak = std::max(peak, std::fabs(in[2 * f]));
  double most = 0, least = 1e300;
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
  for (std::size_t f = from; f < to; ++f) {
    const double x = in[2 * f], y = out[2 * f];
    if (std::fabs(x) > 0.1 * peak) {
      most = std::max(most, y / x);
      least = std::min(least, y / x);
    }
    const double w = 2 * kPi * hz * static_cast<double>(f) / kRate;
    const double sn = std::sin(w), cs = std::cos(w);
    ss += sn * sn;
    cc += cs * cs;
    sc += sn * cs;
    ys += y * sn;
    yc += y * cs;
    yy += y * y;
  }
  // Least squares: y ~ a sin + b cos.
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double left = 0;
  for (std::size_t f = from; f < to; ++f) {
    const double w = 2 * kPi * hz * static_cast<double>(f) / kRate;
    const double e = out[2 * f] - (a * std::sin(w) + b * std::cos(w));
    left += e * e;
  }
  return {20.0 * std::log10(most / least), Db(std::max(left, 1e-300) / yy)};
}

// CPU nanoseconds per output frame of `work` on `frames` frames, the best of several rounds.
double NsPerFrame(std::size_t frames, const std::function<void()>& work) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    int calls = 0;
    const auto begin = std::chrono::steady_clock::now();
    std::chrono::duration<double> spent{};
    do {
      work();
      ++calls;
      spent = std::chrono::steady_clock::now() - begin;
    } while (spent.count() < 0.1);
    best = std::min(best, spent.count() * 1e9 / (static_cast<double>(calls) * frames));
  }
  return best;
}

// The share of one core that `ns` per frame takes at 48 kHz, in percent.
double CoreShare(double ns) { return ns * kRate * 1e-9 * 100; }

}  // namespace

int main() {
  std::printf(
      "Limiter: threshold %.1f dBFS, ceiling %.1f dBFS, hold %.0f ms, release %.0f ms "
      "smoothed over %.0f ms, linked stereo, soft knee into a brick wall\n\n",
      audio::kDrumLimiter.thresholdDb, audio::kDrumLimiter.ceilingDb,
      audio::kDrumLimiter.holdSeconds * 1e3, audio::kDrumLimiter.releaseSeconds * 1e3,
      audio::kDrumLimiter.smoothSeconds * 1e3);

  // (a) Distortion.
  const auto kick = DecayingTone(100, 0.150, -1, 0.5);
  const auto high = DecayingTone(3000, 0.080, -1, 0.5);
  const std::vector<const std::vector<float>*> pile{&kick, &high};
  const std::size_t frames = kick.size() / 2;
  const std::vector<double> tones{100, 3000};
  const auto sum = Sum(pile, frames);
  std::vector<float> clipped = sum;
  for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
  const audio::LimiterShape plain{-0.2, -0.2, 0.020, 0.100, 0};
  struct Row {
    const char* name;
    std::vector<float> out;
  };
  const Row rows[] = {
      {"undistorted sum (the window's own leakage)", sum},
      {"hard clipping at full scale", clipped},
      {"plain peak follower (hold 20 ms, release 100 ms)", Limited(sum, plain)},
      {"the player's limiter, through the mixer", ThroughMixer(pile, frames)},
  };
  std::printf(
      "(a) Distortion: 100 Hz (150 ms) + 3 kHz (80 ms), each -1 dBFS, sum peaking at "
      "%+.1f dBFS;\n    energy outside +-60 Hz of the tones over inside, first 100 ms, "
      "Hann window\n",
      PeakDb(sum));
  std::printf("    %-50s %10s %12s\n", "", "distortion", "output peak");
  for (const Row& row : rows) {
    std::printf("    %-50s %7.1f dB %7.2f dBFS\n", row.name, OutsideOverInside(row.out, tones),
                PeakDb(row.out));
  }

  // (b) Cost per output frame: the mix of 16 playbacks, the limiter while it passes the sum
  // through, and while it limits every frame.
  std::vector<const std::vector<float>*> sixteen(16, &high);
  audio::Mixer mixer;
  std::vector<float> out(2 * kBuffer);
  std::uint32_t id = 0;
  const double mixNs = NsPerFrame(kBuffer, [&] {
    if (mixer.InFlight() < 16) {
      for (const auto* s : sixteen) mixer.Start(s->data(), s->size() / 2, id++);
    }
    mixer.Mix(out.data(), kBuffer);
    std::uint32_t done;
    while (mixer.NextFinished(&done)) {
    }
  });
  audio::PeakLimiter limiter(audio::kDrumLimiter, kRate);
  std::vector<float> quiet(2 * kBuffer, 0.25f), loud(2 * kBuffer);
  std::vector<float> work(2 * kBuffer);
  const double quietNs = NsPerFrame(kBuffer, [&] {
    work = quiet;
    limiter.Process(work.data(), kBuffer);
  });
  const double copyNs = NsPerFrame(kBuffer, [&] { work = quiet; });
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 4 < 2 ? 3.0f : -2.5f);
  const double loudNs = NsPerFrame(kBuffer, [&] {
    work = loud;
    limiter.Process(work.data(), kBuffer);
  });
  std::printf("\n(b) Cost per output frame, 48 kHz stereo, %d-frame buffers (share of one core)\n",
              kBuffer);
  std::printf("    the mix of 16 playbacks, limiter included   %6.2f ns  (%.3f %%)\n", mixNs,
              CoreShare(mixNs));
  std::printf("    the limiter, sum below its threshold        %6.2f ns  (%.3f %%)\n",
              quietNs - copyNs, CoreShare(quietNs - copyNs));
  std::printf("    the limiter, limiting every frame           %6.2f ns  (%.3f %%)\n",
              loudNs - copyNs, CoreShare(loudNs - copyNs));

  // The mixer with nothing to play: a period of silence.
  audio::Mixer idle;
  idle.SetRate(kRate);
  const double silentNs = NsPerFrame(kBuffer, [&] { idle.Mix(out.data(), kBuffer); });
  std::printf("    a period of silence, nothing sounding       %6.2f ns  (%.3f %%)\n", silentNs,
              CoreShare(silentNs));

  // (c) Latency: a click at a playback's first frame comes out at the first frame of the mix.
  std::vector<float> click(2 * 64, 0.0f);
  click[0] = click[1] = 1.0f;
  const auto heard = ThroughMixer({&click}, 64);
  std::size_t first = 0;
  while (first < 64 && heard[2 * first] == 0.0f) ++first;
  std::printf(
      "\n(c) Latency: a full-scale click at a playback's first frame is output at frame %zu "
      "of the mix (%.2f dBFS; no look-ahead)\n",
      first, 20 * std::log10(heard[2 * first]));

  // Release: six full-scale playbacks of 50 ms, then a quiet click every millisecond; when does
  // a click come out untouched again?
  std::vector<float> burst(2 * kRate / 20, 1.0f), tick(2, 0.25f);
  audio::Mixer after;
  after.SetRate(kRate);
  for (std::uint32_t k = 0; k < 6; ++k) after.Start(burst.data(), burst.size() / 2, k);
  std::vector<float> block(2 * 48);
  for (int ms = 0; ms < 50; ++ms) after.Mix(block.data(), 48);
  int back = -1;
  for (int ms = 0; ms < 1000 && back < 0; ++ms) {
    after.Start(tick.data(), 1, 100 + static_cast<std::uint32_t>(ms));
    after.Mix(block.data(), 48);
    if (block[0] == 0.25f) back = ms;
  }
  std::printf(
      "\nRelease: after 50 ms of six full-scale playbacks, a -12 dBFS click is output "
      "untouched again %d ms after they end\n",
      back);

  // Steady low tones: a sine 6 dB over the threshold (the brick wall) and one at 0 dBFS (on the
  // knee), 1 s through the mixer, judged from 100 ms on, when the first peak has set the gain.
  std::printf(
      "\n(d) Steady low tones, 1 s through the mixer, from 100 ms on: gain ripple, and what is\n"
      "    left after the best-fitting sine is taken out (worst over the range, 0.25 Hz steps)\n");
  struct Worst {
    double rippleDb = 0, residualDb = -1e300;
    double rippleHz = 0, residualHz = 0;
  };
  const double levels[] = {audio::kDrumLimiter.thresholdDb + 6, 0.0};
  for (double peakDb : levels) {
    Worst low, all;
    for (double hz = 30; hz <= 120; hz += 0.25) {
      const auto tone = SteadySine(hz, peakDb, 1.0);
      const auto heard = ThroughMixer({&tone}, tone.size() / 2);
      const auto s = SteadinessOf(tone, heard, hz, kRate / 10, tone.size() / 2);
      for (Worst* w : {&low, &all}) {
        if (w == &low && hz > 60) continue;
        if (s.rippleDb > w->rippleDb) w->rippleDb = s.rippleDb, w->rippleHz = hz;
        if (s.residualDb > w->residualDb) w->residualDb = s.residualDb, w->residualHz = hz;
      }
    }
    std::printf(
        "    sine at %+4.1f dBFS  30-60 Hz: ripple %.4f dB (worst at %.2f Hz), residual %.1f dB "
        "(at %.2f Hz)\n"
        "                       30-120 Hz: ripple %.4f dB (worst at %.2f Hz), residual %.1f dB "
        "(at %.2f Hz)\n",
        peakDb, low.rippleDb, low.rippleHz, low.residualDb, low.residualHz, all.rippleDb,
        all.rippleHz, all.residualDb, all.residualHz);
  }
  return 0;
}
