#pragma once
// Audio facility: sounds loaded from files by their content, played on new channels that all
// sound together. Output goes to a JACK server or a PipeWire daemon when one answers, on Windows
// to WASAPI's default device, else through SDL2 to the system's default device (see output.h).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace audio {

// A decoded sound, already converted to the output's rate and layout.
class Sound;
// The program's reference to a sound. A sound lives while a handle or a playback holds it; it is
// destroyed on the program's thread, never inside the audio output.
using SoundHandle = std::shared_ptr<const Sound>;

// Starts the audio facility. The output itself is chosen and opened with the first loaded sound.
// When none can be opened, sounds still load and every playback is silent; so too after its
// server goes away, until a sound server answers again: a helper thread looks for one every
// couple of seconds, and the output it finds is taken at the next call into the facility.
// Also arranges for mixing to stop when the process ends, however it ends (exit, quick_exit, a
// return from main), before any sound can be freed.
void Init();

// Has `wake` called whenever the output changes by itself: when its server goes away, and when
// the search after a loss (or after no output opened at all) finds one. The program's thread
// should then call CollectFinished soon, which drops the lost output and starts the search, or
// takes the output found, and load its sounds again when OutputRate() changed, so that the next
// playback is heard. `wake` is called on whichever thread notices the change: an output's
// real-time thread or a thread of its sound server's library (JACK calls it as a signal handler
// is called), or the search's. So it must be as safe as a signal handler: no allocation, lock or
// wait, one system call at most (a write to a descriptor the loop watches, one PostMessage:
// gui::Ring), and return at once; the change itself is what the facility tells when asked. It
// replaces the one given before; null for none. Once this returns, the hook given before runs in
// no call any more (one under way is waited for), so the process's end may let go of what it
// touched.
void OnOutputChange(void (*wake)());

// Loads and decodes a RIFF WAVE (integer PCM, 8 or 16 bits, mono or stereo) or Ogg Vorbis file.
// Empty, with no message, when the file cannot be read or its content is refused. A sound still
// alive from the same unchanged file (same device, inode, size and modification time) is given
// again instead of being decoded anew.
SoundHandle LoadSound(const std::string& path);

// Loads several sounds as LoadSound does, side by side on the machine's cores (each file is
// decoded and converted on one thread); the handles come in the order of the paths, an empty one
// for each file that gives no sound.
std::vector<SoundHandle> LoadSounds(const std::vector<std::string>& paths);

// Starts a new playback of the whole sound at full volume and returns at once.
void PlaySound(const SoundHandle& sound);

// Lets go of finished playbacks; a sound that nothing holds any more is destroyed here. Also
// drops an output whose server went away, and takes up one found again since.
void CollectFinished();

// How many sounds exist (held by handles or by playbacks); for tests and diagnostics.
std::size_t LiveSounds();

// The samples of a loaded sound as they are played: interleaved stereo float frames at
// OutputRate(). Empty for an empty handle.
struct SoundSamples {
  const float* samples = nullptr;
  std::size_t frames = 0;
};
SoundSamples Samples(const SoundHandle& sound);

// The rate every sound is converted to: the output device's, or 48000 while none has opened yet.
// An output found again after its server went away may run at another rate than the one before.
int OutputRate();
// The rate a sound was converted to when it was loaded, 0 for an empty handle. A sound made for
// another rate than OutputRate() plays silently: load it again to hear it.
int SoundRate(const SoundHandle& sound);
// Whether the output is open (playbacks are heard).
bool OutputOpen();
// The open output's name ("jack", "pipewire", "wasapi", "sdl"), empty while none is open; and
// what was tried when it was chosen, in order, with what each cost ("jack: no server [1 ms];
// pipewire: open [40 ms]"), for diagnostics.
std::string OutputName();
std::string OutputTrail();
// Playbacks started and not yet collected as finished.
std::size_t PlaybacksInFlight();
// Output frames mixed since the kept output opened (whole buffers), for measuring start latency;
// 0 while none plays.
std::uint64_t FramesMixed();

// Closes the output device and the audio subsystem; playbacks stop and let go of their sounds.
// A later Init (or LoadSound) starts the facility afresh.
void Shutdown();

}  // namespace audio
