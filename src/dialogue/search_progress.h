#pragma once

#include <cstddef>
#include <vector>

#include "base/progress_pace.h"
#include "console/console.h"
#include "console/screen.h"

namespace zachet::dialogue {

// The number of chains found so far, shown over one row of the screen while
// a long search runs. The row's cells are put back as they were when the
// search ends in any way, so what follows the search sees the screen it
// would have seen without the count; the windows' cursors never move.
class SearchProgress {
 public:
  // The count goes centred between the ends of `row` (a framed window's
  // bottom line, say). The search starts now.
  SearchProgress(console::Console& console, console::Rectangle row, MonotonicClock clock);
  ~SearchProgress() { restore(); }
  SearchProgress(const SearchProgress&) = delete;
  SearchProgress& operator=(const SearchProgress&) = delete;

  // Shows `chains_found` on the terminal when it is time to.
  void update(std::size_t chains_found);

 private:
  void restore() noexcept;

  console::Console& console_;
  console::Rectangle row_;
  ProgressPace pace_;
  std::vector<console::Cell> saved_;  // the row's cells, once the count has been shown
};

}  // namespace zachet::dialogue
