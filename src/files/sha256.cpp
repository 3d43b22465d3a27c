/*
 * Wraps one running OpenSSL digest and a byte count that grow together: the constructor starts the
 * digest, add() feeds it, and hex() reads it out at any point.
 */
#include "files/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace zachet::files {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // If this throws, context_ is already built, so its destructor frees md, and freeing null does
  // nothing.
  context_->md = EVP_MD_CTX_new();
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
}

// Defaulted here, where Context is complete, as unique_ptr needs to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(std::string_view bytes) {
  if (bytes.empty()) return;
  EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
  size_ += bytes.size();
}

std::string Sha256::hex() const {
  // On a copy of the state, so that the digest of more can still be had.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, context_->md) != 1 ||
      EVP_DigestFinal_ex(copy, digest, &length) != 1) {
    EVP_MD_CTX_free(copy);
    throw std::bad_alloc();
  }
  EVP_MD_CTX_free(copy);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t{2} * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 gives "a7".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace zachet::files
