#pragma once
// Small pieces that the kit-file readers share: the folder of an entry, whether an entry is a
// sound, and numbers as kit files write them (always with a "." for the decimal point, whatever
// the locale of the machine that reads them).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source.h"

namespace setstool {

// Whether `entry` is one of `entries` named like a sound file: a kit file may name anything as a
// sample (itself, a text), and only sounds can become voices.
bool IsSoundEntry(const std::string& entry, const std::vector<SourceEntry>& entries);

// The folder of an entry: "Kit/drumkit.xml" -> "Kit", "kit.sfz" -> "".
std::string FolderOf(const std::string& entry);

// `text` without spaces, tabs and line ends at either side.
std::string_view Trimmed(std::string_view text);

// `text` fit for a message line: control characters (a NUL, an escape, a line break) become "?".
std::string Printable(std::string text);

// A whole decimal number ("1", "-6.5", "0.25", "1e-3"; spaces at either side allowed); nothing
// for anything else, infinities and NaN included. Some old kits were written with a "," for
// the decimal point: read as a "." when the text has no ".".
std::optional<double> ParseDecimal(std::string_view text);

// A whole integer ("36", "-2"; spaces at either side allowed); nothing for anything else.
std::optional<int> ParseInteger(std::string_view text);

}  // namespace setstool
