// Sound files on Linux: paths are handed to libsndfile as they are.
#include "fs/sound_file.h"

namespace fs {

SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info) {
  return sf_open(path.c_str(), mode, info);
}

}  // namespace fs
