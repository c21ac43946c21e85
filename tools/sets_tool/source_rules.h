#pragma once
// The rules a kit's folder and a kit's archive share (source.h): which names are metadata, which
// are the kit's small text files, where the kit's top is and what the kit is called; and the two
// kinds of source that KitSource::Open chooses between.
#include <memory>
#include <string>
#include <vector>

#include "source.h"

namespace setstool {

// Whether a path ("/" between names) is metadata of a system and no part of the kit: a name
// beginning with "._", anything under a "__MACOSX" folder, ".DS_Store", "Thumbs.db".
bool IsMetadataPath(const std::string& path);

// Whether a file's name says it is a text file of a kit (.xml, .sfz, .sfzh, .txt; any case).
bool IsKitTextName(const std::string& name);

// Whether a file of the kit, at that stated size, becomes an entry: a sound, or a small text file.
bool IsKept(const std::string& path, std::uint64_t size);

// The length of the kit's top inside `paths` (all relative to the root, sorted): 0 for the root,
// else the length of "Folder/" when every path lies in that one folder.
std::size_t TopLength(const std::vector<std::string>& paths);

// The kit's name from the last name of its path: without the archive's extensions.
std::string KitNameOf(const std::string& path);

// The sources behind KitSource::Open.
std::unique_ptr<KitSource> OpenFolderSource(const std::string& path, std::string* error);
std::unique_ptr<KitSource> OpenArchiveSource(const std::string& path, std::string* error);

}  // namespace setstool
