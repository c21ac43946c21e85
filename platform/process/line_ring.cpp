/*
 * Keeps waiting bytes as a start and a count; the back is worked out from both, so a full ring and
 * an empty one stay distinct.
 */
#include "process/line_ring.h"

#include <algorithm>
#include <cstring>

namespace process {

LineRing::LineRing(std::size_t capacity)
    : bytes_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}

bool LineRing::Append(std::string_view bytes) {
  if (bytes.size() > Room()) return false;
  const std::size_t tail = (head_ + count_) % capacity_;
  // Capacity 8, head_ 5, count_ 1: the tail is 6, so 5 bytes split into 2 and 3.
  const std::size_t first = std::min(bytes.size(), capacity_ - tail);
  std::memcpy(bytes_.get() + tail, bytes.data(), first);
  std::memcpy(bytes_.get(), bytes.data() + first, bytes.size() - first);
  count_ += bytes.size();
  return true;
}

std::string_view LineRing::Front() const {
  return {bytes_.get() + head_, std::min(count_, capacity_ - head_)};
}

void LineRing::Consume(std::size_t size) {
  // Keeps the unsigned count_ from wrapping below zero.
  size = std::min(size, count_);
  head_ = (head_ + size) % capacity_;
  count_ -= size;
}

void LineRing::Clear() {
  head_ = 0;
  count_ = 0;
}

}  // namespace process
