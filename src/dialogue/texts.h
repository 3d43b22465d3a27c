#pragma once

#include <string>
#include <string_view>

#include "text/cp866.h"

// The dialogue's own texts, as CP866 bytes.
namespace zachet::dialogue::texts {

using text::cp866;

inline constexpr auto kTitle = text::cp866(u8"ВЗАИМОЗАЧЕТЫ ПРЕДПРИЯТИЙ");
inline constexpr auto kHeading = text::cp866(u8"Составить цепочки взаимозачетов.");
inline constexpr auto kAskDebtor = text::cp866(u8"Введите первого должника: ");
inline constexpr auto kAskAmount = text::cp866(u8"Введите сумму: ");
inline constexpr auto kChainsHeading = text::cp866(u8"Цепочки должников:");
inline constexpr auto kNoDebtors = text::cp866(u8"Должников нет!");
inline constexpr auto kChainNumber = text::cp866(u8"Цепочка номер ");
inline constexpr auto kOffsetSum = text::cp866(u8"Сумма зачета: ");
inline constexpr auto kAskChain = text::cp866(u8"Введите номер цепочки: ");
// Over the panel's bottom line while a long search runs, before the number.
inline constexpr auto kChainsFound = text::cp866(u8"Найдено цепочек: ");
// Over the panel's bottom line while the save waits for another's, around
// the ledger's name.
inline constexpr auto kWaitingForLock = text::cp866(u8" Ждем, пока другая программа сохранит ");
inline constexpr auto kWaitingForLockEnd = text::cp866(u8"; Ctrl-\\ - прервать без записи ");

// The whole line for the ledger `path` (UTF-8 as typed, or its bytes as
// they are where they are no UTF-8 code page 866 can show).
inline std::string waiting_for_lock(std::string_view path) {
  std::string line(kWaitingForLock);
  line += text::cp866_from_utf8(path).value_or(std::string(path));
  line += kWaitingForLockEnd;
  return line;
}
inline constexpr auto kOffsetDone = text::cp866(u8"Зачет произведен.");
inline constexpr auto kPressAnyKey = text::cp866(u8"Для завершения работы нажмите любую клавишу.");

}  // namespace zachet::dialogue::texts
