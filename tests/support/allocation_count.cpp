// Replaces the global operator new to count allocations; everything else is the ordinary heap.
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Initialised at compile time, so allocations made by other files' static initialisers are counted
// too.
std::atomic<std::size_t> allocations{0};
}

namespace allocation {
std::size_t Count() { return allocations.load(); }
}  // namespace allocation

void* operator new(std::size_t size) {
  allocations.fetch_add(1);
  // malloc(0) may return null, which would look like running out of memory; asking for one byte
  // avoids that.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards without counting, so that an array allocation counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Plain free matches every form above, since all get their memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
