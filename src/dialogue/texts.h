#pragma once

#include "console/cp866.h"

// The dialogue's own texts, as CP866 bytes.
namespace zachet::dialogue::texts {

using console::cp866;

inline constexpr auto kTitle = console::cp866(u8"ВЗАИМОЗАЧЕТЫ ПРЕДПРИЯТИЙ");
inline constexpr auto kHeading = console::cp866(u8"Составить цепочки взаимозачетов.");
inline constexpr auto kAskDebtor = console::cp866(u8"Введите первого должника: ");
inline constexpr auto kAskAmount = console::cp866(u8"Введите сумму: ");
inline constexpr auto kChainsHeading = console::cp866(u8"Цепочки должников:");
inline constexpr auto kNoDebtors = console::cp866(u8"Должников нет!");
inline constexpr auto kChainNumber = console::cp866(u8"Цепочка номер ");
inline constexpr auto kOffsetSum = console::cp866(u8"Сумма зачета: ");
inline constexpr auto kAskChain = console::cp866(u8"Введите номер цепочки: ");
// Over the panel's bottom line while a long search runs, before the number.
inline constexpr auto kChainsFound = console::cp866(u8"Найдено цепочек: ");
// Over the panel's bottom line while the save waits for another's.
inline constexpr auto kWaitingForLock = console::cp866(
    u8" Ждем, пока другая программа сохранит db.txt; Ctrl-\\ - прервать без записи ");
inline constexpr auto kOffsetDone = console::cp866(u8"Зачет произведен.");
inline constexpr auto kPressAnyKey =
    console::cp866(u8"Для завершения работы нажмите любую клавишу.");

}  // namespace zachet::dialogue::texts
