#pragma once
// `btrx-drums-sets check`: what the player does with every pad of every set.
#include <ostream>
#include <string>
#include <vector>

#include "report.h"

namespace setstool {

// The sets folder beside this executable, where the player looks for its sets (ending in "/").
std::string DefaultSetsFolder();

// Checks the set in `setFolder` (ending in "/"), naming it `name` on every line: one line per pad
// in button order, the warnings, and a summary line. True when all six pads play.
bool CheckSet(const Report& report, const std::string& name, const std::string& setFolder);

// Checks every set of a sets folder (ending in "/") in the order the player lists them. True when
// every pad of every set plays (and there is a set).
bool CheckSetsFolder(const Report& report, const std::string& setsFolder);

// The whole command: `args` are the folders named after `check` (none: the default). Gives the
// exit status: 0 when every pad of every set plays, 1 otherwise, 2 for a usage error.
int RunCheck(const std::vector<std::string>& args, const Report& report, std::ostream& err);

}  // namespace setstool
