#pragma once
// Audio facility: sounds loaded from files by their content, played on new channels that all
// sound together. Output goes through SDL2 to the system's default device.
#include <cstddef>
#include <memory>
#include <string>

namespace audio {

// A decoded sound, already converted to the output's rate and layout.
class Sound;
// The program's reference to a sound. A sound lives while a handle or a playback holds it; it is
// destroyed on the program's thread, never inside the audio output.
using SoundHandle = std::shared_ptr<const Sound>;

// Starts the audio subsystem. The output device itself opens with the first loaded sound. When
// no device can be opened, sounds still load and every playback is silent.
void Init();

// Loads and decodes a RIFF WAVE (integer PCM, 8 or 16 bits, mono or stereo) or Ogg Vorbis file.
// Empty, with no message, when the file cannot be read or its content is refused.
SoundHandle LoadSound(const std::string& path);

// Starts a new playback of the whole sound at full volume and returns at once.
void PlaySound(const SoundHandle& sound);

// Lets go of finished playbacks; a sound that nothing holds any more is destroyed here.
void CollectFinished();

// How many sounds exist (held by handles or by playbacks); for tests and diagnostics.
std::size_t LiveSounds();

}  // namespace audio
