/*
 * Asks the user what to do after a failed disk or device operation and returns the answer to the
 * file layer. The prompt is drawn straight into the console's screen, over a copy taken first, and
 * that copy is put back once r, c or i has been pressed.
 */
#include "program/device_prompt.h"

#include <string>

#include "console/colours.h"

namespace zachet::program {

namespace {

using console::attribute;
using console::Colour;

// Errors without a case of their own share the general text, so a new DeviceError value still
// gives a sentence.
const char* disk_reason(files::DeviceError error) {
  switch (error) {
    case files::DeviceError::write_protected:
      return "Disk is write protected.";
    case files::DeviceError::not_ready:
      return "Drive door may be open.";
    case files::DeviceError::data_error:
      return "The disk media seems to be flawed.";
    default:
      return "General failure of the drive.";
  }
}

// For a device the error itself tells writing from reading; the disk branch of ask takes that from
// failure.writing instead.
const char* device_lead(files::DeviceError error) {
  switch (error) {
    case files::DeviceError::write_fault:
      return "Error writing to ";
    case files::DeviceError::read_fault:
      return "Error reading from ";
    default:
      return "General failure on ";
  }
}

}  // namespace

files::DeviceAnswer ConsoleDevicePrompt::ask(const files::DeviceFailure& failure) {
  console::Screen& screen = console_.screen();
  // A copy, not a reference: it must be taken before the first write, or the prompt would remain
  // in what is restored.
  const console::Screen before = screen;

  console::TextArea area;
  area.bounds = console::Rectangle{0, 0, console::kRows, console::kColumns};
  area.attribute = attribute(Colour::black, Colour::light_grey);
  const console::Position at = console_.output().screen_cursor();
  area.cursor = at;
  write_new_line(screen, area);
  if (failure.kind == files::DeviceFailure::Kind::disk) {
    write_bytes(screen, area, failure.writing ? "Disk write " : "Disk read ");
    write_bytes(screen, area, "error on drive ");
    write_bytes(screen, area, std::string(1, failure.drive) + ":");
    write_new_line(screen, area);
    write_bytes(screen, area, disk_reason(failure.error));
  } else {
    write_bytes(screen, area, device_lead(failure.error));
    write_bytes(screen, area, "device '" + failure.device_name + "'");
  }
  write_new_line(screen, area);
  area.attribute = attribute(Colour::black, Colour::white);
  write_bytes(screen, area, "Retry, Cancel or Ignore (r/c/i): ");

  // Keys typed before the question appeared must not answer it.
  console_.discard_typeahead();
  files::DeviceAnswer answer{};
  for (bool answered = false; !answered;) {
    const console::Key key = console_.wait_key(area.screen_cursor());
    answered = true;
    // An extended key counts as 0, so one whose byte happens to equal a letter's code falls to the
    // bell and the loop waits again.
    switch (key.extended() ? 0 : key.byte) {
      case 'r':
      case 'R':
        answer = files::DeviceAnswer::retry;
        break;
      case 'c':
      case 'C':
        answer = files::DeviceAnswer::cancel;
        break;
      case 'i':
      case 'I':
        answer = files::DeviceAnswer::ignore;
        break;
      default:
        console_.bell();
        answered = false;
    }
  }
  screen = before;
  return answer;
}

}  // namespace zachet::program
