// Writes the fuzzers' seed corpus: small valid files of every kind the decoders take, made here
// (tones and a drawn gradient), so the fuzzers start from real structure rather than noise.
//   fuzz_seeds <folder>   writes <folder>/sound/..., <folder>/picture/..., <folder>/sfz/... and
//                         <folder>/hydrogen/...
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_fixtures.h"
#include "sound_writer.h"

namespace {

// A short tone of interleaved frames, each channel at its own pitch.
std::vector<float> Tone(int channels, int frames) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) {
    // The phase advances per frame, not per second, so the pitch follows the rate the caller
    // encodes at: channel 0 steps 0.05 radians a frame, about 64 Hz at 8000 Hz, and channel 1
    // steps 0.08. The 0.5 factor keeps every sample within half of full scale.
    for (int c = 0; c < channels; ++c) samples.push_back(0.5f * std::sin(i * (0.05f + 0.03f * c)));
  }
  return samples;
}

// A small gradient picture as JPEG.
std::vector<std::uint8_t> Jpeg(int width, int height, int components, bool progressive) {
  // The product is taken in int before the cast, which is ample for the sizes main asks for, the
  // largest being 24 * 16 * 3 = 1152 bytes.
  fixtures::Bytes pixels(static_cast<std::size_t>(width * height * components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // Rows run top to bottom with a pixel's components side by side. The mask wraps the ramp
        // instead of clamping it: at x 23, y 15, c 2 the sum is 368 + 120 + 120 = 608, stored as
        // 96, so larger pictures also get sharp edges.
        pixels[static_cast<std::size_t>((y * width + x) * components + c)] =
            static_cast<unsigned char>((x * 16 + y * 8 + c * 60) & 0xff);
      }
    }
  }
  fixtures::EncodeOptions options;
  options.quality = 75;
  options.progressive = progressive;
  const fixtures::Bytes jpeg = fixtures::EncodeJpeg(pixels, width, height, components, options);
  return {jpeg.begin(), jpeg.end()};
}

// Small kit files of each layout the readers know.
const char kHydrogenLayers[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info xmlns="http://www.hydrogen-music.org/drumkit">
 <name>Seed</name>
 <instrumentList>
  <instrument><id>0</id><name>Kick</name><volume>0.8</volume><gain>1</gain>
   <midiOutNote>36</midiOutNote>
   <layer><filename>Kick.wav</filename><min>0</min><max>0.5</max><gain>0.7</gain></layer>
   <layer><filename>samples/Snare 1.wav</filename><min>0.5</min><max>1</max></layer>
  </instrument>
  <instrument><id>1</id><name>Hat</name><filename>hat.flac</filename></instrument>
 </instrumentList>
</drumkit_info>
)";
// Here the layer sits inside an instrumentComponent, tied to the componentList by id 0, and has no
// min. Its filename differs in slash and letter case from the samples/Snare 1.wav that the
// Hydrogen fuzzer lists.
const char kHydrogenComponents[] = R"(<drumkit_info>
 <componentList>
  <drumkitComponent><id>0</id><name>Main</name><volume>0.5</volume></drumkitComponent>
 </componentList>
 <instrumentList>
  <instrument><name>Snare</name><midiOutNote>38</midiOutNote>
   <instrumentComponent><component_id>0</component_id><gain>0.9</gain>
    <layer><filename>samples\snare 1.WAV</filename><max>1.0</max></layer>
   </instrumentComponent>
  </instrument>
 </instrumentList>
</drumkit_info>
)";
// kit.sfz and 1.sfz, separated by a NUL byte as the SFZ fuzzer reads them.
const char kSfz[] = R"(// seed
#define $SNARE d2
<control> default_path=Samples/
<global> volume=-3 global_label=Seed
<group> group_label=Snare key=$SNARE lovel=0 hivel=100
<region> sample=Snare 1.wav seq_position=1
<region> sample=../kick.wav key=36 lorand=0 hirand=0.5 amplitude=50
/* more
   regions */
#include "1.sfz"
)" "\0" R"(<master> <region> sample=../samples/hat.flac lokey=42 hikey=46 pitch_keycenter=c#2
<curve> v000=0
)";

bool WriteText(const std::string& path, const char* text, std::size_t size) {
  // The length comes from the caller because kSfz has a NUL between its two files; measuring up to
  // the first NUL would drop 1.sfz.
  const std::vector<std::uint8_t> bytes(text, text + size);
  return soundwriter::WriteFile(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  using soundwriter::VorbisBytes;
  using soundwriter::WavBytes;
  using soundwriter::WriteFile;
  const std::string root = argv[1];
  const std::string sound = root + "/sound/";
  const std::string picture = root + "/picture/";
  // mkdir makes one level at a time, so the root must precede its subfolders. The results are not
  // looked at, since a folder left from an earlier run is no failure.
  mkdir(root.c_str(), 0755);
  mkdir(sound.c_str(), 0755);
  mkdir(picture.c_str(), 0755);
  const std::string sfz = root + "/sfz/";
  const std::string hydrogen = root + "/hydrogen/";
  mkdir(sfz.c_str(), 0755);
  mkdir(hydrogen.c_str(), 0755);

  // Both are encoded ahead of the chain below so that an empty result can be told apart and stop
  // it before the file is written. The channel count given to Tone must match the encoder's.
  const auto ogg = VorbisBytes(1, 8000, Tone(1, 600), 0.1f);
  const auto oggStereo = VorbisBytes(2, 11025, Tone(2, 400), 0.1f);
  // The first failure skips all later writes, while files already written stay. Each sizeof drops
  // the literal's closing NUL; kept in kSfz, it would act as one more separator and give the SFZ
  // fuzzer an empty 2.sfz.
  const bool ok = WriteFile(sound + "mono8.wav", WavBytes(8, 1, 8000, Tone(1, 40))) &&
                  WriteFile(sound + "stereo8.wav", WavBytes(8, 2, 11025, Tone(2, 30))) &&
                  WriteFile(sound + "mono16.wav", WavBytes(16, 1, 22050, Tone(1, 40))) &&
                  WriteFile(sound + "stereo16.wav", WavBytes(16, 2, 44100, Tone(2, 25))) &&
                  !ogg.empty() && WriteFile(sound + "mono.ogg", ogg) && !oggStereo.empty() &&
                  WriteFile(sound + "stereo.ogg", oggStereo) &&
                  WriteFile(picture + "rgb.jpg", Jpeg(16, 8, 3, false)) &&
                  WriteFile(picture + "grey.jpg", Jpeg(8, 8, 1, false)) &&
                  WriteFile(picture + "progressive.jpg", Jpeg(24, 16, 3, true)) &&
                  WriteText(sfz + "kit.sfz", kSfz, sizeof kSfz - 1) &&
                  WriteText(hydrogen + "layers.xml", kHydrogenLayers, sizeof kHydrogenLayers - 1) &&
                  WriteText(hydrogen + "components.xml", kHydrogenComponents,
                            sizeof kHydrogenComponents - 1);
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: could not write the seeds under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
