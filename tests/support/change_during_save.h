#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>
#include <utility>

#include "support/fault_system_calls.h"

namespace zachet::testing {

// The real calls; `change` is made, as by another program, at the first call
// named `moment`: "open_tmpfile", the save's first step, or "fsync", its
// first sync, after the command read the ledger and before it replaces it.
class ChangeDuringSave : public FaultSystemCalls {
 public:
  ChangeDuringSave(std::string_view moment, std::function<void()> change)
      : moment_(moment), change_(std::move(change)) {}
  explicit ChangeDuringSave(std::function<void()> change)
      : ChangeDuringSave("fsync", std::move(change)) {}
  int open_tmpfile(int folder, mode_t mode) override {
    at("open_tmpfile");
    return FaultSystemCalls::open_tmpfile(folder, mode);
  }
  int fsync(int fd) override {
    at("fsync");
    return FaultSystemCalls::fsync(fd);
  }

 private:
  void at(std::string_view call) {
    if (call == moment_ && change_) std::exchange(change_, {})();
  }
  std::string_view moment_;
  std::function<void()> change_;
};

}  // namespace zachet::testing
