#pragma once

#include <cstddef>
#include <optional>

namespace zachet::program {

// The threads the chain search may use: `setting` (ZACHET_THREADS) when given
// and not empty, otherwise `cores` (std::thread::hardware_concurrency(); 0,
// when unknown, gives 1). nullopt when the setting is not a whole number
// from 1 up.
std::optional<std::size_t> search_threads(unsigned cores, const char* setting);

}  // namespace zachet::program
