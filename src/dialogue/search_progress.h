#pragma once

#include <cstddef>

#include "base/progress_pace.h"
#include "console/console.h"
#include "console/screen.h"
#include "dialogue/row_note.h"

namespace zachet::dialogue {

// The number of chains found so far, shown over one row of the screen while
// a long search runs. The row's cells are put back as they were when the
// search ends in any way (dialogue/row_note.h).
class SearchProgress {
 public:
  // The count goes centred between the ends of `row` (a framed window's
  // bottom line, say). The search starts now.
  SearchProgress(console::Console& console, console::Rectangle row, MonotonicClock clock);

  // Shows `chains_found` on the terminal when it is time to.
  void update(std::size_t chains_found);

 private:
  RowNote note_;
  ProgressPace pace_;
};

}  // namespace zachet::dialogue
