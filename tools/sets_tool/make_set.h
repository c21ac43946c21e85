#pragma once
// `btrx-drums-sets make`: a new set from sound files of any format libsndfile reads.
#include <ostream>
#include <string>
#include <vector>

#include "report.h"

namespace setstool {

// Why `name` cannot be a set's folder name (empty when it can): it must be one folder name, not
// empty, without "/", not "." or "..", and one the system takes (fs::FolderNameProblem). Any
// other bytes are kept as they are.
std::string SetNameProblem(const std::string& name);

// The whole command: `args` are the words after `make`. Gives the exit status: 0 when the set was
// made; 1 when it was made but a pad stays silent (a kit that cannot fill it), when it was
// refused or failed (nothing is left behind) or when the old set it replaced could not be removed
// (said on `err`); 2 for a usage error, or a kit that cannot be read or fills no pad (nothing
// made); and the interruption's status (process::OnInterrupt) when interrupted, with `err` saying
// whether the set was made.
int RunMake(const std::vector<std::string>& args, const Report& report, std::ostream& err);

// A kit dropped on the tool (its one argument): a set named after the kit, made in the sets
// folder beside the tool, as `make NAME --from KIT` would. The same exit status.
int RunDrop(const std::string& kit, const Report& report, std::ostream& err);

}  // namespace setstool
