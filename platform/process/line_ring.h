#pragma once
// The bytes of the lines that wait for standard output, in order, in a ring of fixed size: new
// lines go in at the back whole or not at all, and the writer takes them from the front in the
// pieces that lie one after the other in memory (two when they wrap round the ring's end).
// Not synchronised: its owner locks around it.
#include <cstddef>
#include <memory>
#include <string_view>

namespace process {

class LineRing {
 public:
  explicit LineRing(std::size_t capacity);  // capacity > 0

  std::size_t Capacity() const { return capacity_; }
  // Bytes waiting.
  std::size_t Size() const { return count_; }
  // Bytes that can still be appended.
  std::size_t Room() const { return capacity_ - count_; }

  // Appends all of the bytes, or nothing (false) when they do not fit in the room left.
  bool Append(std::string_view bytes);
  // The first waiting bytes that lie in one piece: up to the last waiting byte or to the ring's
  // end, whichever comes first. Empty when nothing waits. Valid until the next change.
  std::string_view Front() const;
  // Forgets the first `size` waiting bytes (at most Size()).
  void Consume(std::size_t size);
  // Forgets every waiting byte.
  void Clear();

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t head_ = 0;   // the first waiting byte
  std::size_t count_ = 0;  // bytes waiting
};

}  // namespace process
