#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ledger/fact_line.h"
#include "ledger/firm_names.h"

namespace zachet::ledger {

// The lines of a ledger file's bytes, fed block by block, as loading takes
// them: a line ends at its line feed, a CR before it is no part of it
// (a CR alone ends no line), and the last line may lack its end. A line
// that would not fit the line buffer, its line feed included, is refused
// as soon as that is known, so an endless line never grows memory.
class LineSplitter {
 public:
  enum class Kind {
    line,          // a line to read
    too_long,      // the line passes the buffer: the next steps pass over its rest
    passed_over,   // the end of a line that was too long
    end_of_block,  // every byte of the block is taken (a line may go on in the next)
  };
  struct Piece {
    Kind kind;
    std::string_view text{};
    // The line is a view into the block, valid as long as its bytes; else
    // it lasts until the next line that spans blocks.
    bool lives_on = false;
  };

  // The block to split next; its bytes must last while it is split.
  void start(std::string_view block) { block_ = block; }
  // The next piece of the block.
  Piece next() {
    if (line_ended_) {
      ++line_number_;
      line_ended_ = false;
    }
    if (block_.empty()) return {Kind::end_of_block};
    const void* found = std::memchr(block_.data(), '\n', block_.size());
    const std::size_t length =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - block_.data())
              : block_.size();
    if (passing_over_ || partial_.size() + length + (found ? 1 : 0) > kLineBufferSize) [[unlikely]]
      return over_long(found != nullptr, length);
    if (!found) return keep_partial();
    std::string_view line = block_.substr(0, length);
    block_.remove_prefix(length + 1);
    line_ended_ = true;
    if (!partial_.empty()) [[unlikely]]
      return joined(line);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return {Kind::line, line, true};
  }
  // The end of the file: the last line, when it lacks its line end.
  Piece finish();

  // The number of the line the last piece belongs to, from 1.
  std::size_t line_number() const { return line_number_; }
  // The bytes of the block after the last piece.
  std::string_view unread() const { return block_; }

 private:
  Piece over_long(bool found, std::size_t length);
  Piece keep_partial();
  Piece joined(std::string_view end);
  Piece whole_partial();

  std::string_view block_;
  std::string partial_;  // a line that spans blocks, so far
  std::string whole_;    // the last such line, whole
  std::size_t line_number_ = 1;
  bool line_ended_ = false;  // the next piece is on the next line
  bool passing_over_ = false;
};

// Facts whose names are still views into the block being split, held back
// so that up to 64 lines' names are looked up together: the hash table's
// cache misses then overlap instead of coming one by one. The facts must
// be taken before the block's bytes go. A name that is no view into its
// line had escapes, resolved into the parse's scratch, which the next line
// overwrites: the batch keeps a copy. A line's names are never longer than
// the line, so one line buffer holds a line's at least.
template <class Fact>
class NameBatch {
 public:
  static constexpr std::size_t kSize = 64;

  // Whether the fact parsed from `line` fits the room for kept names; when
  // it does not, the batch is to be taken first.
  bool fits(const Fact& fact, std::string_view line) const {
    return kept_size_ + kept_bytes(fact.debtor, line) + kept_bytes(fact.creditor, line) <=
           kLineBufferSize;
  }
  // Adds it, its resolved names copied; returns whether the batch is full now.
  bool add(Fact fact, std::string_view line) {
    if (kept_bytes(fact.debtor, line) > 0) fact.debtor = keep(fact.debtor);
    if (kept_bytes(fact.creditor, line) > 0) fact.creditor = keep(fact.creditor);
    facts_[size_++] = fact;
    return size_ == kSize;
  }
  std::size_t size() const { return size_; }
  const Fact& operator[](std::size_t i) const { return facts_[i]; }
  void clear() {
    size_ = 0;
    kept_size_ = 0;
  }

  // Hashes every fact's debtor and creditor and prefetches them in `names`.
  void prefetch(const FirmNames& names) {
    for (std::size_t i = 0; i < size_; ++i) {
      hashes_[2 * i] = FirmNames::hash(facts_[i].debtor);
      hashes_[2 * i + 1] = FirmNames::hash(facts_[i].creditor);
    }
    names.prefetch(hashes_, 2 * size_);
  }
  // After prefetch().
  std::uint64_t debtor_hash(std::size_t i) const { return hashes_[2 * i]; }
  std::uint64_t creditor_hash(std::size_t i) const { return hashes_[2 * i + 1]; }

 private:
  // The bytes a name of `line` needs kept: none when it is a view into it.
  static std::size_t kept_bytes(std::string_view name, std::string_view line) {
    const bool within = name.data() >= line.data() && name.data() < line.data() + line.size();
    return name.empty() || within ? 0 : name.size();
  }
  std::string_view keep(std::string_view name) {
    char* const kept = kept_.get() + kept_size_;
    std::memcpy(kept, name.data(), name.size());
    kept_size_ += name.size();
    return {kept, name.size()};
  }

  Fact facts_[kSize];
  std::uint64_t hashes_[2 * kSize];
  std::size_t size_ = 0;
  std::unique_ptr<char[]> kept_{new char[kLineBufferSize]};
  std::size_t kept_size_ = 0;
};

}  // namespace zachet::ledger
