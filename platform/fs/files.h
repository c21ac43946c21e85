#pragma once
// File-system facility, the files and folders a program reads, makes and moves into place: what a
// path names, the start of a file, temporary folders and where to make them, moves that never
// overwrite, and how the system compares and allows names. Paths are UTF-8 text with "/"
// separators (on Windows "\" is read as "/" too, and every name is reached through the
// wide-character API). Failures are given as a short text in the system's words, for messages.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fs {

enum class Kind {
  kNothing,        // no such path
  kFile,           // a regular file (through a link too)
  kFolder,         // a folder (through a link too)
  kOther,          // a device, a pipe, a socket
  kLinkToNothing,  // a symbolic link whose target does not exist
  kUnreachable,    // the system refuses to say (no permission on a folder on the way)
};
struct PathKind {
  Kind kind = Kind::kNothing;
  std::uint64_t size = 0;  // of a file
  std::string error;       // why, for kUnreachable
};
PathKind KindOf(const std::string& path);

// Whether the file can be opened for reading: the empty text, or why not. Opening never waits
// (a pipe without a writer is no reason to hang).
std::string WhyUnreadable(const std::string& path);

// Up to `bytes` bytes from the start of the file; fewer when it is shorter, none when it cannot
// be read.
std::string ReadStart(const std::string& path, std::size_t bytes);

// Makes a new folder, named `prefix` and a few random characters, in the folder `parent` (which
// ends in "/"): its path, or the empty text with `error` set. The folder is readable as any the
// user makes (on Linux, as the user's file mode mask allows).
std::string MakeTemporaryFolder(const std::string& parent, const std::string& prefix,
                                std::string* error);

// Removes the path and, for a folder, everything in it; what cannot be removed stays: the empty
// text, or why not (in the system's words).
std::string RemoveTree(const std::string& path);

// The folder that holds `folder` (with or without a separator at its end), ending in "/": the
// empty text for a root ("/", "C:/", a share) and for a bare drive ("C:").
std::string ParentFolder(const std::string& folder);

// Whether the two folders lie on one volume (one file system), so that a move between them is a
// rename; false when either cannot be looked at.
bool SameVolume(const std::string& a, const std::string& b);

// How a move went.
enum class Moved { kDone, kTargetExists, kUnsupported, kFailed };
struct MoveResult {
  Moved result = Moved::kFailed;
  std::string error;  // for kFailed
};

// Moves (renames) `from` to `to` in one step, within one file system, never replacing what `to`
// names (kTargetExists then, with nothing moved).
MoveResult MoveWithoutReplacing(const std::string& from, const std::string& to);

// Swaps the entries `a` and `b` (both exist) in one step, so that neither name is ever missing:
// kUnsupported where the system or the file system cannot (every Windows system), with nothing
// changed.
MoveResult Exchange(const std::string& a, const std::string& b);

// Whether `path` lies inside `folder` (both resolved through links and ".."), with names compared
// as the file system compares them: byte for byte on Linux; on Windows as SameName does.
bool IsInside(const std::string& path, const std::string& folder);

// Whether the path ends in a separator: "/" (on Windows "\" too, as a user's path often does).
bool EndsInSeparator(const std::string& path);

// Whether two names in one folder name the same entry: byte for byte on Linux; on Windows without
// regard to case in every alphabet, letter by letter as NTFS folds them (CompareStringOrdinal
// ignoring case, not the C runtime's tolower, which folds A to Z only).
bool SameName(const std::string& a, const std::string& b);

// Why `name` cannot be the name of one folder on this system, beyond the empty name, "." and ".."
// and "/" (which no system takes, and the caller refuses): the empty text when it can. Linux takes
// every other byte; Windows refuses the characters < > : " \ | ? * and control characters, a
// name ending in a space or a dot, and the names of its devices (CON, NUL, COM1 and the like), and
// takes every other character, in any script (a folder's name is UTF-16 there, whatever the
// system's ANSI code page: the player lists and opens sets through the wide-character API).
std::string FolderNameProblem(const std::string& name);

}  // namespace fs
