#pragma once
// File-system facility for the tools that read and write sound files with libsndfile: a sound
// file opened by its path, given as UTF-8 text with "/" separators (on Windows through the
// wide-character API, so that every name is reached).
#include <sndfile.h>

#include <string>

namespace fs {

// sf_open for `path`: the open file, or nullptr (sf_strerror(nullptr) tells why).
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info);

}  // namespace fs
