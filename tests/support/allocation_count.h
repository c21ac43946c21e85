#pragma once
// Counts the memory allocations made through operator new in this test executable.
#include <cstddef>

namespace allocation {
std::size_t Count();
}  // namespace allocation
