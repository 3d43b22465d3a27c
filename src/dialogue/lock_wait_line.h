#pragma once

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
  LockWaitLine(console::Console& console, console::Rectangle row) : note_(console, row) {}

  void show() override { note_.show(texts::kWaitingForLock); }
  void hide() noexcept override { note_.restore(); }

 private:
  RowNote note_;
};

}  // namespace zachet::dialogue
