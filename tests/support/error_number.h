#pragma once

#include <cstdint>

#include "base/result.h"

namespace zachet::testing {

// A result's error number, 0 for success: how the case tables write it.
template <class T>
std::uint16_t error_number(const Result<T>& result) {
  return result.ok() ? 0 : result.error().number;
}

}  // namespace zachet::testing
