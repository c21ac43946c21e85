// The registry of files embedded in the executable and the read-only streams over them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image.h"

namespace image {
namespace {

struct Registration {
  std::string name;
  const unsigned char* bytes;
  std::size_t length;
};

// Few files are ever registered, so a list searched in order serves.
std::vector<Registration>& Registry() {
  static std::vector<Registration> registry;
  return registry;
}

const Registration* Find(const std::string& name) {
  for (const Registration& r : Registry()) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

}  // namespace

bool RegisterEmbedded(const std::string& name, const unsigned char* bytes, std::size_t length) {
  if (Find(name)) return false;
  Registry().push_back({name, bytes, length});
  return true;
}

std::unique_ptr<EmbeddedStream> OpenEmbedded(const std::string& name, OpenMode mode) {
  if (mode != OpenMode::Read) return nullptr;
  const Registration* r = Find(name);
  if (!r) return nullptr;
  return std::make_unique<EmbeddedStream>(r->bytes, r->length);
}

std::size_t EmbeddedStream::Read(void* into, std::size_t count) {
  const std::size_t n = std::min(count, length_ - position_);
  if (n > 0) std::memcpy(into, bytes_ + position_, n);
  position_ += n;
  return n;
}

bool EmbeddedStream::Seek(std::size_t position) {
  if (position > length_) return false;
  position_ = position;
  return true;
}

}  // namespace image
