/*
 * Keeps the text and the position in step, with the position staying between 0 and the text's
 * size. A key goes through press, which passes it to one of the moves or edits. The result tells
 * the caller whether the text changed, so moving the position gives false.
 */
#include "console/line_edit.h"

namespace zachet::console {

namespace {

// Tabs count as text (so "\t12" is no number); other control bytes are keys.
bool is_text_byte(std::uint8_t byte) {
  return (byte >= 0x20 && byte != keys::kDeleteChar) || byte == keys::kTab;
}

}  // namespace

bool LineEdit::insert(std::uint8_t byte) {
  if (text_.size() >= kCapacity) return false;
  text_.insert(position_++, 1, static_cast<char>(byte));
  return true;
}

bool LineEdit::delete_before() {
  if (position_ == 0) return false;
  // The position steps back first, so the byte erased is the one before it: at 3, byte 2 goes.
  text_.erase(--position_, 1);
  return true;
}

bool LineEdit::delete_at() {
  if (position_ == text_.size()) return false;
  text_.erase(position_, 1);
  return true;
}

void LineEdit::move_left() {
  if (position_ > 0) --position_;
}

void LineEdit::move_right() {
  if (position_ < text_.size()) ++position_;
}

void LineEdit::move_home() {
  position_ = 0;
}

void LineEdit::move_end() {
  position_ = text_.size();
}

bool LineEdit::press(Key key) {
  if (key.extended()) {
    switch (key.scan) {
      case keys::kScanLeft:
        move_left();
        return false;
      case keys::kScanRight:
        move_right();
        return false;
      case keys::kScanHome:
        move_home();
        return false;
      case keys::kScanEnd:
        move_end();
        return false;
      case keys::kScanDelete:
        return delete_at();
      default:
        return false;
    }
  }
  if (key.byte == keys::kBackspace) return delete_before();
  // A full text makes insert return false, so the key is then ignored.
  return is_text_byte(key.byte) && insert(key.byte);
}

}  // namespace zachet::console
