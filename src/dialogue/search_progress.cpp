/*
 * Formats the count of chains with a blank on either side and passes it to the row note, but only
 * when the pace says an update is due.
 */
#include "dialogue/search_progress.h"

#include <string>
#include <utility>

#include "dialogue/texts.h"

namespace zachet::dialogue {

SearchProgress::SearchProgress(console::Console& console, console::Rectangle row,
                               MonotonicClock clock)
    : note_(console, row), pace_(std::move(clock)) {}

void SearchProgress::update(std::size_t chains_found) {
  if (!pace_.due()) return;
  std::string text = " ";
  text += texts::kChainsFound;
  text += std::to_string(chains_found);
  text += ' ';
  note_.show(text);
}

}  // namespace zachet::dialogue
