#pragma once
// The text of an SFZ file as one flat run of headers and their opcodes, with its preprocessor
// done:
//   #include "file"      replaced by that file's text; the file is named relative to the root
//                        file's folder (as SFZ players read it), "\" read as "/", matched
//                        without regard to case when it is not there exactly
//   #define $NAME value  $NAME replaced by `value` in every later opcode (name and value) and
//                        include path, in this file and in those it includes
//   // ... and /* ... */ comments dropped
//
// A header is <name>. An opcode is name=value; its value runs to the end of its line, to the next
// opcode ("sample=Snare hit 1.wav lovel=64" holds two), to a header or to a comment, so sample
// paths may hold spaces. A header's opcodes may come across several lines; those of an included
// file continue the header it is included under.
//
// Anything else stops the parse, with `error` set to one line naming the file and the line: a
// word that is not an opcode, a header or a comment left open, an unknown directive, an include
// the kit does not hold or that cannot be read, a file that includes itself (directly or round a
// cycle), includes nested deeper than kMaxSfzIncludeDepth or more than kMaxSfzIncludes of them,
// or more than kMaxSfzBytes of text in all.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit_files.h"

namespace setstool {

inline constexpr int kMaxSfzIncludeDepth = 16;
inline constexpr int kMaxSfzIncludes = 1000;
inline constexpr std::size_t kMaxSfzBytes = std::size_t{64} << 20;

struct SfzOpcode {
  std::string name;
  std::string value;  // with the defines substituted, spaces at either side taken off
  std::string file;   // the entry it is written in
  int line = 0;
};

struct SfzHeader {
  std::string name;  // "region", "group", ... without the brackets; "" for opcodes before any
  std::string file;  // the entry it is written in
  int line = 0;
  std::vector<SfzOpcode> opcodes;
};

// The headers of the SFZ file `entry` (read through `read`) and of every file it includes, in
// order; `entries` are the kit's, for finding the includes. Nothing, with `error` set, as above.
std::optional<std::vector<SfzHeader>> ParseSfz(const std::string& entry, const TextReader& read,
                                               const std::vector<SourceEntry>& entries,
                                               std::string* error);

}  // namespace setstool
