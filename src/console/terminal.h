#pragma once

#include "console/key.h"
#include "console/screen.h"

namespace zachet::console {

// What a key wait can deliver besides a key.
enum class StopRequest { none, break_key, terminate };

// The device the console model runs on: the real terminal or a headless
// twin for tests. It only shows cells and delivers keys; all window logic
// lives in the console model.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the screen; called before every key wait, never byte by byte.
  virtual void present(const Screen& screen, Position cursor, bool cursor_visible) = 0;

  // Waits for the next key. Returns false when a stop request arrived
  // instead; pending_stop() then tells which.
  virtual bool wait_key(Key& key) = 0;

  // A break or termination request seen since the start, if any.
  virtual StopRequest pending_stop() = 0;
  // The signal behind StopRequest::terminate.
  virtual int stop_signal() = 0;

  virtual void discard_typeahead() = 0;
  virtual void bell() = 0;
};

}  // namespace zachet::console
