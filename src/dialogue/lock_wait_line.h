#pragma once

#include <string>
#include <utility>

#include "console/console.h"
#include "console/screen.h"
#include "dialogue/row_note.h"
#include "dialogue/texts.h"
#include "files/folder_lock.h"

namespace zachet::dialogue {

// Says over one row, while the save waits for another program's save of
// the ledger, what it waits for and how to stop; the row comes back as it
// was when the wait ends, however it ends.
class LockWaitLine final : public files::LockWaitNotice {
 public:
  // `text` in CP866 (texts::waiting_for_lock).
  LockWaitLine(console::Console& console, console::Rectangle row, std::string text)
      : note_(console, row), text_(std::move(text)) {}

  void show() override { note_.show(text_); }
  void hide() noexcept override { note_.restore(); }

 private:
  RowNote note_;
  std::string text_;
};

}  // namespace zachet::dialogue
