// Sound files on Windows: libsndfile's wide-character open, which reaches every name.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>

#include "fs/sound_file.h"
#include "text/utf16_win32.h"

namespace fs {

SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info) {
  std::wstring wide = text::Utf16(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return sf_wchar_open(wide.c_str(), mode, info);
}

}  // namespace fs
