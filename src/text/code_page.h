#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zachet::text {

// The encodings a ledger or a sheet from another program comes in.
enum class Encoding { cp866, utf8, windows_1251, koi8_r };

// "CP866", "UTF-8", "Windows-1251", "KOI8-R".
std::string_view encoding_name(Encoding encoding);

// Any of the usual names, letter case and - or _ ignored: cp866, ibm866,
// utf-8, utf8, windows-1251, cp1251, koi8-r.
std::optional<Encoding> encoding_from_name(std::string_view name);

// The code point of every byte of a single-byte encoding, ASCII and the
// control bytes as themselves; 0 where it has no character. Windows-1251
// and KOI8-R come from iconv(3), made once per run; code page 866 from
// its own table. Not for UTF-8.
const std::array<char32_t, 256>& code_points_of(Encoding encoding);

}  // namespace zachet::text
