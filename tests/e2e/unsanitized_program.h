#pragma once

#include <optional>
#include <string>

namespace zachet::e2e {

// A build of the program without AddressSanitizer: the one under test when
// it has none, else the release build beside it, when built. Such a build
// runs under an address-space limit, and starts in a few milliseconds where
// a sanitized one spends tens in the kernel mapping its shadow memory.
const std::optional<std::string>& unsanitized_program();

}  // namespace zachet::e2e
