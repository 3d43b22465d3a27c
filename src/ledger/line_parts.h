#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ledger/fact_line.h"

namespace zachet::ledger {

// The most bytes one read takes, as the loader on one thread reads them.
inline constexpr std::size_t kLoadReadBlock = std::size_t{1} << 16;

// The bytes a reading thread has read and not yet handed on, cut after a
// line end into parts of about `part_size` bytes: each part keeps the
// buffer it was read into, and the bytes after its cut are copied into
// another to begin the next. A buffer a part gives back is used again.
class LineParts {
 public:
  explicit LineParts(std::size_t part_size)
      : part_size_(std::max<std::size_t>(part_size, 1)),
        // A part is cut once it holds part_size bytes, and the line after its
        // last line end may grow to the line buffer before it is refused.
        capacity_(std::max(part_size_, kLineBufferSize + 1) + kLoadReadBlock) {}

  // Where the next bytes are to be read: at most kLoadReadBlock of them.
  std::span<char> room() {
    if (!buffer_) buffer_ = take_buffer();
    return {buffer_.get() + filled_, std::min(kLoadReadBlock, capacity_ - filled_)};
  }
  // The `count` bytes at the start of room() are held now.
  void add(std::size_t count) {
    const char* const fresh = buffer_.get() + filled_;
    filled_ += count;
    if (const void* found = memrchr(fresh, '\n', count); found != nullptr)
      lines_end_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get()) + 1;
  }

  std::string_view held() const { return {buffer_.get(), filled_}; }
  // Just past the last line feed held; 0: none is.
  std::size_t lines_end() const { return lines_end_; }
  // The line after the last line end is longer than the line buffer.
  bool line_too_long() const { return filled_ - lines_end_ > kLineBufferSize; }
  // A part of whole lines is due.
  bool part_due() const { return filled_ >= part_size_ && lines_end_ > 0; }

  // The buffer with the first `size` bytes held, for a part; the bytes
  // after them stay held, and hold no line end.
  std::unique_ptr<char[]> cut(std::size_t size) {
    std::unique_ptr<char[]> part = std::move(buffer_);
    const std::size_t rest = filled_ - size;
    if (rest > 0) {
      buffer_ = take_buffer();
      std::memcpy(buffer_.get(), part.get() + size, rest);
    }
    filled_ = rest;
    lines_end_ = 0;
    return part;
  }
  // Forgets the bytes held.
  void drop() {
    filled_ = 0;
    lines_end_ = 0;
  }
  // A part's buffer, done with.
  void give_back(std::unique_ptr<char[]> bytes) { spare_.push_back(std::move(bytes)); }

 private:
  std::unique_ptr<char[]> take_buffer() {
    if (spare_.empty()) return std::unique_ptr<char[]>(new char[capacity_]);
    std::unique_ptr<char[]> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  std::size_t part_size_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t lines_end_ = 0;
  std::vector<std::unique_ptr<char[]>> spare_;
};

}  // namespace zachet::ledger
