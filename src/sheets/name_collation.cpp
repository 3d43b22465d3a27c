/*
 * Turns code page 866 names into byte strings that sort in Russian order, using an ICU collator
 * opened once by the constructor and closed by its unique_ptr. If opening fails, the object can
 * still be used, with empty keys.
 */
#include "sheets/name_collation.h"

#include <unicode/ucol.h>

#include <vector>

#include "text/cp866.h"

namespace zachet::sheets {

void NameCollation::Close::operator()(UCollator* collator) const {
  ucol_close(collator);
}

NameCollation::NameCollation() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("ru", &status);
  if (U_FAILURE(status)) {
    if (collator != nullptr) ucol_close(collator);
    return;
  }
  collator_.reset(collator);
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

NameCollation::~NameCollation() = default;

std::string NameCollation::sort_key(std::string_view cp866) const {
  if (!collator_) return {};
  std::vector<UChar> units;
  units.reserve(cp866.size());
  for (const char c : cp866) {
    // Every glyph of code page 866 lies in the Basic Multilingual Plane.
    const char32_t cp = c == '\0' ? U' ' : text::kCp866Glyphs[static_cast<unsigned char>(c)];
    units.push_back(static_cast<UChar>(cp));
  }
  // A first guess at the room. ICU returns the length the whole key needs even when it does not
  // fit, so a 5-letter name whose key takes 40 bytes fails at 26, grows to 40 and fits on the
  // second call.
  std::string key(2 * units.size() + 16, '\0');
  for (;;) {
    const std::int32_t length = ucol_getSortKey(
        collator_.get(), units.data(), static_cast<std::int32_t>(units.size()),
        reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) <= key.size()) {
      key.resize(static_cast<std::size_t>(length) - 1);  // without its closing zero
      return key;
    }
    key.resize(static_cast<std::size_t>(length));
  }
}

}  // namespace zachet::sheets
