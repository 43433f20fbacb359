#pragma once

// The text console and the keyboard.

namespace pc {

void clrscr();
// Foreground colour 0..15 of the console text written after it; the background stays.
void textcolor(int newcolor);
// Formatted text written at the console cursor: "\n" goes one row down in the same column.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a key is waiting; never waits for one.
int kbhit();
// The next key code, 0..255, waiting for a key if there is none; no echo. A key without a
// character reads as 0, then its scan code.
int getch();

}  // namespace pc
