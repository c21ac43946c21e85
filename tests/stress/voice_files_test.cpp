// Voice files are the program's outside input: whatever sits at a voice's path, loading it ends
// promptly, reads a bounded amount and allocates no more than the sound it accepts. Real files,
// FIFOs, sockets, devices and symlinks in a temporary folder; no audio device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "desktop.h"
#include "wav_fixture.h"

namespace {

std::string ValidWav() {
  const auto bytes = wavfixture::Wav16(1, 48000, std::vector<std::int16_t>(480, 1000));
  return std::string(bytes.begin(), bytes.end());
}

// The header of a 16-bit mono WAV at `rate` whose "data" chunk claims `dataBytes`.
std::string WavHeader(std::uint32_t dataBytes, std::uint32_t rate = 48000) {
  wavfixture::Bytes b = {'R', 'I', 'F', 'F'};
  wavfixture::Put32(b, dataBytes + 36);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
  wavfixture::Put32(b, 16);
  wavfixture::Put16(b, 1);
  wavfixture::Put16(b, 1);
  wavfixture::Put32(b, rate);
  wavfixture::Put32(b, rate * 2);
  wavfixture::Put16(b, 2);
  wavfixture::Put16(b, 16);
  for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
  wavfixture::Put32(b, dataBytes);
  return std::string(b.begin(), b.end());
}

// The largest resident set this process has had, in KiB.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class VoiceFiles : public testing::Test {
 protected:
  void SetUp() override { audio::Init(); }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  desktop::TempDir dir_;
};

struct NotAFile {
  const char* name;
  // Puts something at the path that is not a regular file.
  std::function<void(const std::string& path, const std::string& folder)> make;
};

void Fifo(const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }
void Folder(const std::string& path, const std::string&) { desktop::MakeDir(path); }
void Socket(const std::string& path, const std::string&) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(fd, 1), 0);  // a listening socket: a reader connecting would wait on it
  // Left open for the rest of the process, so that the socket is live while it is loaded.
}
void Link(const std::string& path, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
}

const NotAFile kNotFiles[] = {
    {"Fifo", Fifo},
    {"Folder", Folder},
    {"Socket", Socket},
    {"DevZero", [](const std::string& p, const std::string&) { Link(p, "/dev/zero"); }},
    {"DevUrandom", [](const std::string& p, const std::string&) { Link(p, "/dev/urandom"); }},
    {"DevNull", [](const std::string& p, const std::string&) { Link(p, "/dev/null"); }},
    {"LinkToFifo",
     [](const std::string& p, const std::string& folder) {
       Fifo(folder + "/pipe", folder);
       Link(p, folder + "/pipe");
     }},
    {"LinkToFolder", [](const std::string& p, const std::string& folder) { Link(p, folder); }},
    {"DanglingLink",
     [](const std::string& p, const std::string& folder) { Link(p, folder + "/nothing"); }},
    {"LinkLoop", [](const std::string& p, const std::string&) { Link(p, p); }},
    {"Missing", [](const std::string&, const std::string&) {}},
};

class NotRegular : public VoiceFiles, public testing::WithParamInterface<NotAFile> {};

// Refused without blocking (a FIFO without writer, a listening socket) and without reading
// endlessly (/dev/zero); ctest's timeout catches a load that hangs.
TEST_P(NotRegular, IsRefusedAtOnce) {
  const std::string path = Path("red.wav");
  GetParam().make(path, dir_.path());
  EXPECT_FALSE(audio::LoadSound(path));
  EXPECT_EQ(audio::LiveSounds(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stress, NotRegular, testing::ValuesIn(kNotFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that a writer holds open and keeps feeding is still not read.
TEST_F(VoiceFiles, FifoWithAWriterIsNotRead) {
  const std::string path = Path("red.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string wav = ValidWav();
  ASSERT_GT(write(writer, wav.data(), wav.size()), 0);
  EXPECT_FALSE(audio::LoadSound(path));
  close(writer);
  close(reader);
}

// A symlink to a real voice file is followed: links to files are fine.
TEST_F(VoiceFiles, LinkToARegularFileLoads) {
  desktop::WriteFile(Path("real.wav"), ValidWav());
  ASSERT_EQ(symlink(Path("real.wav").c_str(), Path("red.wav").c_str()), 0);
  EXPECT_TRUE(audio::LoadSound(Path("red.wav")));
}

// Files larger than any acceptable sound are refused before anything of their size is allocated
// or read; a header claiming more data than the file holds allocates only what is there.
struct Oversized {
  const char* name;
  std::uint64_t fileBytes;   // the file's size (sparse: a hole after the header)
  std::uint32_t claimed;     // the data length the header states
  bool loads;
  std::uint32_t rate = 48000;
};

const Oversized kOversized[] = {
    {"SparseThreeGiB", std::uint64_t{3} << 30, 0xFFFFFFF0u, false},
    {"SparseFiveGiB", std::uint64_t{5} << 30, 0x7FFFFFF0u, false},
    {"ClaimsFourGiBHoldsLittle", 4096, 0xFFFFFFF0u, true},
    // 8 KB of samples at 1 Hz would become over a gigabyte at the output's rate.
    {"SmallFileAtOneHertz", 8192, 0xFFFFFFF0u, false, 1},
};

class TooLarge : public VoiceFiles, public testing::WithParamInterface<Oversized> {};

TEST_P(TooLarge, AllocatesNoMoreThanTheFileHolds) {
  const std::string path = Path("red.wav");
  desktop::WriteFile(path, WavHeader(GetParam().claimed, GetParam().rate));
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(GetParam().fileBytes)), 0);
  const long before = PeakKiB();
  const auto sound = audio::LoadSound(path);
  EXPECT_EQ(static_cast<bool>(sound), GetParam().loads);
  // Well under the file's size: nothing the size of the file (or of its claim) was touched.
  EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB of peak memory added by the load";
}

INSTANTIATE_TEST_SUITE_P(Stress, TooLarge, testing::ValuesIn(kOversized),
                         [](const auto& info) { return std::string(info.param.name); });

// With no output device (the driver cannot be opened) sounds still load and playing them is
// silent: nothing fails and nothing is kept playing.
TEST(NoDevice, LoadsAndPlaysSilently) {
  audio::Shutdown();
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  desktop::TempDir dir;
  desktop::WriteFile(dir.path() + "/red.wav", ValidWav());
  {
    const auto sound = audio::LoadSound(dir.path() + "/red.wav");
    ASSERT_TRUE(sound);
    EXPECT_FALSE(audio::OutputOpen());
    for (int i = 0; i < 1000; ++i) audio::PlaySound(sound);
    EXPECT_EQ(audio::PlaybacksInFlight(), 0u);
  }
  audio::CollectFinished();
  EXPECT_EQ(audio::LiveSounds(), 0u);
  audio::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
  // No device: the loads on their own.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
