#pragma once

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
// Over the panel's bottom line while the save waits for another's.
inline constexpr auto kWaitingForLock =
    text::cp866(u8" Ждем, пока другая программа сохранит db.txt; Ctrl-\\ - прервать без записи ");
inline constexpr auto kOffsetDone = text::cp866(u8"Зачет произведен.");
inline constexpr auto kPressAnyKey = text::cp866(u8"Для завершения работы нажмите любую клавишу.");

}  // namespace zachet::dialogue::texts
