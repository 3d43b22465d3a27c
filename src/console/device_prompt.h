#pragma once

#include "console/console.h"
#include "console/file_layer.h"

namespace zachet::console {

// The device-error prompt on the console: the failure and the question are
// written over the whole screen, the answer is one of r, c, i (either case),
// and the screen comes back as it was.
class ConsoleDevicePrompt final : public DevicePrompt {
 public:
  explicit ConsoleDevicePrompt(Console& console) : console_(console) {}
  DeviceAnswer ask(const DeviceFailure& failure) override;

 private:
  Console& console_;
};

}  // namespace zachet::console
