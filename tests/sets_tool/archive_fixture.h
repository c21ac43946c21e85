#pragma once
// Archives for the sets tool's tests, written with libarchive as a kit's author would pack them:
// each form the import reads, and members of every kind, harmful ones among them (links, a fifo,
// paths that climb out).
#include <string>
#include <vector>

namespace setsfixtures {

// kGnuTarGz: GNU tar's own format, whose names are bytes as they were on the system that packed
// them (UTF-8 on Linux), as `tar -czf` makes it.
enum class Form { kZip, kTarGz, kGnuTarGz, kTarXz, kTarZst, k7z, kTar };

struct Member {
  enum Kind { kFile, kFolder, kSymlink, kHardlink, kFifo };
  Member(std::string n, std::string d, Kind k = kFile, std::string t = {})
      : name(std::move(n)), data(std::move(d)), kind(k), target(std::move(t)) {}
  std::string name;
  std::string data;
  Kind kind = kFile;
  std::string target;  // of a link
};

// Writes the members, in their order, as an archive of that form (a failure is a test failure).
void WriteArchive(const std::string& path, Form form, const std::vector<Member>& members);

// Packs every file below `folder` into an archive whose top is one folder of the same name, as a
// kit usually comes.
void PackFolder(const std::string& path, Form form, const std::string& folder);

}  // namespace setsfixtures
