#pragma once
// The DOS console services over the display and the keyboard.
#include <cstdarg>
#include <string>

// Keys come from the terminal, or, in headless mode (the default), from a script.
void console_attach_terminal(int on);
// Headless: bytes as the PC's keyboard gives them (an extended key is 0 and its scan code).
void console_script(const char* bytes, int len);
void console_script_key(int keycode);
// A paste, its text as the PC's codes: read as the key KEY_PASTE, its text then console_paste.
void console_script_paste(const char* text, int len);
int console_script_left();

// One key without echo (function 08h); an extended key gives 0, then its scan code.
// Ctrl-C raises the interrupt signal here, as DOS does. The display is shown first.
int console_getch();
// The text of the paste whose KEY_PASTE was read last.
const std::string& console_paste();
// Direct console output of one character (function 06h): teletype output of it.
void console_direct(int ch);
// Standard output at the cursor: teletype rules, "\n" as CR LF.
void console_write(const char* text, int len);
// Standard output at the cursor, formatted as by vprintf.
int console_vprintf(const char* format, va_list args);
// Called when the terminal hangs up while a key is awaited, before the program ends.
void console_set_hangup_hook(void (*hook)());
// Called as each key is about to be read; headless tests look at the screen there.
void console_set_read_hook(void (*hook)());
