#pragma once
// A fixed-capacity, lock-free queue between exactly one producing and one consuming thread.
// Neither side ever blocks, allocates or frees; Push reports a full queue, Pop an empty one.
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace audio {

template <typename T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>, "items are copied in and out by value");
  static_assert(std::atomic<std::size_t>::is_always_lock_free);

 public:
  explicit SpscRing(std::size_t capacity)
      : capacity_(capacity > 0 ? capacity : 1), items_(new T[capacity_]) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t Capacity() const { return capacity_; }

  // Producer only.
  bool Push(const T& item) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == capacity_) return false;
    items_[head % capacity_] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer only.
  bool Pop(T* item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    *item = items_[tail % capacity_];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  const std::size_t capacity_;
  const std::unique_ptr<T[]> items_;
  // Running counts of items pushed and popped; each written by one side only, on its own line.
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace audio
