#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace zachet::offset {

// A vector that grows in fixed blocks: no reallocation, so no moment when the
// old and the new copy are both held, and the memory used is what is stored.
template <class T, std::size_t kBlockBits = 16>
class ChunkedVector {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);

  static std::unique_ptr<T[]> new_block() { return std::make_unique_for_overwrite<T[]>(kBlock); }

  // Whether the next push_back takes a new block.
  bool full() const { return size_ == blocks_.size() * kBlock; }
  // Room for the next kBlock values, made elsewhere by new_block(); only
  // when full().
  void add_block(std::unique_ptr<T[]> block) { blocks_.push_back(std::move(block)); }
  void push_back(const T& value) {
    if (full()) blocks_.push_back(new_block());
    blocks_[size_ >> kBlockBits][size_ & (kBlock - 1)] = value;
    ++size_;
  }
  // Room for `count` more values, left unset; returns the index of the first.
  std::size_t grow(std::size_t count) {
    const std::size_t first = size_;
    size_ += count;
    while (blocks_.size() * kBlock < size_) blocks_.push_back(new_block());
    return first;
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
    released_ = 0;
  }
  // Appends from[begin, end), a block's run at a time, taking each block it
  // needs from take_block() (a new_block(), or one given up elsewhere).
  template <class TakeBlock>
  void append(const ChunkedVector& from, std::size_t begin, std::size_t end,
              TakeBlock&& take_block) {
    while (begin < end) {
      if (full()) blocks_.push_back(take_block());
      const std::size_t count =
          std::min({kBlock - (size_ & (kBlock - 1)), kBlock - (begin & (kBlock - 1)), end - begin});
      std::copy_n(&from[begin], count, &(*this)[size_]);
      size_ += count;
      begin += count;
    }
  }
  // Gives up the blocks that hold only values before `index`, which must not
  // be read again, each to give(std::unique_ptr<T[]>).
  template <class Give>
  void release_front(std::size_t index, Give&& give) {
    for (; released_ < index / kBlock; ++released_) give(std::move(blocks_[released_]));
  }
  std::size_t memory_bytes() const { return (blocks_.size() - released_) * kBlockBytes; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // blocks freed at the front
};

}  // namespace zachet::offset
