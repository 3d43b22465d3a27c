#pragma once

#include <cstdio>
#include <string>

#include "files/folder_lock.h"

namespace zachet::cli {

// One line on standard error once a save has waited a while for another
// program's save of the ledger: what it waits for and how to stop.
class LockWaitMessage final : public files::LockWaitNotice {
 public:
  LockWaitMessage(std::FILE* errors, std::string path) : errors_(errors), path_(std::move(path)) {}

  void show() override;
  // The line stays: later lines follow it.
  void hide() noexcept override {}

 private:
  std::FILE* errors_;
  std::string path_;
};

}  // namespace zachet::cli
