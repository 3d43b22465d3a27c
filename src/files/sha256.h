#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zachet::files {

// The SHA-256 of bytes fed piece by piece (OpenSSL's EVP interface), and
// their count: what the journal says a file was before and after a save.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void add(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // The digest of everything added, 64 lowercase hex digits; adding may go on.
  std::string hex() const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t size_ = 0;
};

// A file's size and digest, as a save or a load saw its bytes.
struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // hex; empty for no file at all
  bool operator==(const FileDigest&) const = default;
};

}  // namespace zachet::files
