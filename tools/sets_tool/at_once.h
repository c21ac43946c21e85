#pragma once
// What a second interruption removes before the tool ends (process::OnInterrupt's `atOnce`): the
// temporary folder of the set under way, until the set is about to be moved into place. Its path
// is copied into fixed storage, which the hook reads without touching anything the tool changes
// meanwhile; what it cannot remove, the next make does (fs/work_folders.h).
#include "fs/work_folders.h"

namespace setstool::at_once {

// The folder a second interruption removes from now on.
void Track(const fs::WorkFolder& folder);
// Before the move into place: from then on a second interruption removes nothing. When a removal
// is already under way (on Windows, on the thread of the console's events), waits for the end of
// the process that comes with it.
void Untrack();
// The hook: removes the tracked folder, once.
void Remove();

}  // namespace setstool::at_once
