#pragma once
// Sound files for the sets tool's tests, made by the tests themselves with libsndfile, the
// folders they lie in, and the means to run the tool and to hear what it wrote. The same on Linux
// and on Windows (under wine): paths are UTF-8 text with "/" separators, and names outside ASCII
// are reached as they are on both.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace setsfixtures {

// A sine tone at `dbfs` for `ms` milliseconds after `silenceMs` of digital silence, the same in
// every channel, as interleaved frames.
std::vector<double> Tone(double hz, int rate, int channels, int ms, double dbfs = -6.0,
                         int silenceMs = 0);

// Whether this system's libsndfile writes (and so reads) `format` (SF_FORMAT_... major |
// sub-type) with that many channels: the Windows build has no MP3.
bool CanWrite(int format, int channels);
// Writes frames with libsndfile in `format`.
void WriteWithLibsndfile(const std::string& path, int format, int rate, int channels,
                         const std::vector<double>& frames);

// A whole set of 16-bit tones, one a pad, in the folder (made with the folders above it).
void MakeGoodSet(const std::string& folder);

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void MakeFolder(const std::string& path);  // with the folders above it
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
bool Exists(const std::string& path);
// The names of a folder's entries, "." and ".." left out.
std::set<std::string> Entries(const std::string& folder);

// The folder the build's executables and demo sets are in.
std::string BuildBinDir();
// Copies btrx-drums-sets of the build into `folder`: the copy's path.
std::string CopySetsTool(const std::string& folder);

// One run of btrx-drums-sets (the build's, or `executable`) in `cwd`, with its output and errors
// as lines ending in "\n" (on Windows each must have ended in CR LF: `crlf` says whether all did).
struct ToolRun {
  int status = -1;
  std::string out, err;
  bool crlf = true;
};
ToolRun SetsTool(const std::vector<std::string>& args, const std::string& cwd = ".",
                 const std::string& executable = "");

// One run of the tool with the command line as a user types it after the tool's name, given to
// the program unchanged (Windows only: there a program splits its command line itself).
ToolRun SetsToolTyped(const std::string& commandLine, const std::string& cwd = ".");

// A file held open as a virus scanner holds one, so that it cannot be removed meanwhile: on
// Windows; on Linux nothing holds a file against removal by its owner (holds() is false).
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool holds() const;

 private:
  void* handle_ = nullptr;
};

// What the system does with names: Windows matches names without regard to case (in every
// alphabet).
extern const bool kNamesIgnoreCase;
// A set name of odd but allowed characters, shell syntax among them.
extern const char* const kOddSetName;
// Set names one system takes and the other refuses.
extern const std::vector<std::string> kNamesOnlyThisSystemTakes, kNamesOnlyThisSystemRefuses;

// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

// The amplitude (as a fraction of full scale) of the tone `hz` in one channel of 16-bit frames,
// over a Hann window spanning all of them.
double ToneAmplitude(const std::vector<std::int16_t>& samples, int channels, int channel, int rate,
                     double hz);

}  // namespace setsfixtures
