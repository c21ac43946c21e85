#pragma once
// `make --from KIT`: a kit as it was downloaded (a folder or an archive, with or without a kit
// file) becomes the files of the pads, each with the kit's own balance for it. Prints one
// `mapping:` line a pad: what was taken and why, a file given on the command line, or that the
// pad stays silent with the best candidates the kit has for it.
#include <atomic>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "choose.h"
#include "report.h"
#include "source.h"

namespace setstool {

struct PadSource {
  std::string pad;    // "blue", "green", ...
  std::string file;   // on disk, to be converted
  std::string shown;  // how the file is named in the conversion's line
  double gain = 1.0;  // the kit's balance for it, before the set's one factor
};

struct ImportedKit {
  std::vector<PadSource> pads;    // in the order of the kit's pads, the given ones included
  std::vector<SilentPad> silent;  // pads neither the kit nor the command line fills
  bool kitBalance = false;        // whether a kit file gave the gains
  std::vector<std::string> scratch;  // the folders the kit's sounds were streamed into
};

// Where a file given for a pad on the command line is read from: a relative path names an entry
// of the kit first, then a file in the current folder.
struct GivenFile {
  std::optional<std::string> entry;  // of the kit
  std::string path;                  // else, as given
};
GivenFile FindGivenFile(const KitSource& kit, const std::string& file);

// Reads the kit, chooses its pads and makes their files readable on disk (an archive's chosen
// sounds are streamed into `scratch`, an empty folder ending in "/"). `given` are the files the
// command line names (pad -> file), which always win. Nothing, with the line said on `err`, when
// the kit cannot be read.
std::optional<ImportedKit> ImportKit(KitSource& kit, const std::map<std::string, std::string>& given,
                                     const std::string& scratch, const Report& report,
                                     std::ostream& err);

}  // namespace setstool
