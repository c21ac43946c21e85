#pragma once
// A file's identity as Windows describes it, for sound_file_win32.cpp and its tests.
#include <windows.h>

#include "audio/sound_file.h"

namespace audio {

// The volume's serial number and the file's index on it stand for device and inode; the size
// joins its two halves; the last write time (a FILETIME: 100 ns steps) becomes seconds and
// nanoseconds. No part of a field is lost: what Windows tells apart stays apart.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace audio
