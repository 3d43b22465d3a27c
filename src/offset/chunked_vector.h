#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zachet::offset {

// A vector that grows in fixed blocks: no reallocation, so no moment when the
// old and the new copy are both held, and the memory used is what is stored.
template <class T, std::size_t kBlockBits = 16>
class ChunkedVector {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);

  // Whether the next push_back takes a new block.
  bool full() const { return size_ == blocks_.size() * kBlock; }
  void push_back(const T& value) {
    if (full()) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    blocks_[size_ >> kBlockBits][size_ & (kBlock - 1)] = value;
    ++size_;
  }
  T& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
  T& back() { return (*this)[size_ - 1]; }
  void pop_back() { --size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }
  std::size_t memory_bytes() const { return blocks_.size() * kBlockBytes; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace zachet::offset
