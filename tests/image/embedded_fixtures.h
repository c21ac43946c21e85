#pragma once
// Test bytes registered as embedded files. Embedded bytes are used in place for the life of the
// process, so the fixtures are kept until it ends.
#include <string>

#include "jpeg_fixtures.h"

namespace fixtures {

// Keeps the bytes for the rest of the process and gives where they now lie.
const unsigned char* Keep(Bytes bytes);

// Registers the bytes under a name not used before in this process and gives the name.
std::string Embed(const Bytes& bytes);

}  // namespace fixtures
