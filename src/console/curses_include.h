#pragma once

// ncurses with its wide-character functions and without its macros (clear,
// erase, move, ...), which clash with C++.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#include <curses.h>
