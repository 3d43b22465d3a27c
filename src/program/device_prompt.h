#pragma once

#include "console/console.h"
#include "files/file_layer.h"

namespace zachet::program {

// The device-error prompt on the console: the failure and the question are
// written over the whole screen, the answer is one of r, c, i (either case),
// and the screen comes back as it was.
class ConsoleDevicePrompt final : public files::DevicePrompt {
 public:
  explicit ConsoleDevicePrompt(console::Console& console) : console_(console) {}
  files::DeviceAnswer ask(const files::DeviceFailure& failure) override;

 private:
  console::Console& console_;
};

}  // namespace zachet::program
