#pragma once
// Questions to the user: one key Y or N, a line of text, or any key to go on.
#include <string>

// What a refusal adds when a question had no terminal to be asked at and /Y would answer it.
constexpr const char* ASK_NO_TERMINAL_YES = " (no terminal to ask; /Y answers yes)";

// Answers written in advance, in place of the terminal (for tests): a yes/no question or a key
// wait takes the next character, a text question the characters up to '\n'. Once the script is
// used up, every question finds no terminal. nullptr gives the terminal back.
void ask_script(const char* answers);

// The function whose help topic F1 shows at any question.
void ask_help_topic(const char* keyword);

// Writes the question and reads Y or N. Returns 1 for yes, 0 for no, -1 when there is
// no terminal to ask.
int ask_yes_no(const std::string& question);
constexpr int ASK_ALL = 2;   // A: yes to this question and to every later one of its kind
// The same with A too: returns ASK_ALL for it.
int ask_yes_no_all(const std::string& question);
// Reads a line with editing after the question. Returns 0 with the line typed, or -1 when
// there is no terminal or its input ended.
int ask_text(const std::string& question, std::string* answer);
// Shows text and waits for a key; the text is then wiped (erase) or ends its line.
// Returns the key, or -1 when there is no terminal.
int ask_key(const std::string& text, bool erase);

// The question asked last, for tests.
const std::string& ask_last_question();
