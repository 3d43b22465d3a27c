#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace zachet::program {

// Memory held back from the start so the error report can still be drawn
// once memory has run out. Taken with malloc: even a nothrow new throws
// inside, and with no memory for the exception the program would abort.
class MemoryReserve {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  bool acquire() {
    block_.reset(static_cast<char*>(std::malloc(kSize)));
    return block_ != nullptr;
  }
  void release() { block_.reset(); }

 private:
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> block_;
};

// "Insufficient memory" with two CR LF before it and one after.
inline constexpr const char kInsufficientMemoryLine[] = "\r\n\r\nInsufficient memory\r\n";
// The same for a command, on standard error.
inline constexpr const char kCommandInsufficientMemoryLine[] = "zachet: Insufficient memory\n";

}  // namespace zachet::program
