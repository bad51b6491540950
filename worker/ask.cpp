#include "worker/ask.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "worker/escape.h"
#include "worker/help_topic.h"
#include "worker/line_edit.h"
#include "worker/report.h"
#include "worker/threads.h"
#include "worker/tty.h"

namespace {

constexpr int KEY_ESC = 27;

const char* script = nullptr;   // nullptr: the terminal answers
std::string last_question;
const char* help_keyword = "";  // the topic F1 shows

int script_char() {
    // The end of the script is -1, so bytes are returned unsigned: 0xFF as a plain char could be
    // taken for it.
    if (*script == '\0') return -1;
    return (unsigned char)*script++;
}

// The terminal, with what the job printed so far shown before the question.
int question_terminal(const std::string& question) {
    last_question = question;
    int fd = tty_open();
    if (fd < 0) return -1;
    // Flushed only once the terminal is open, so that earlier output does not appear after the
    // question.
    report_flush();
    return fd;
}

// F1: the function's topic from the help file, on the terminal.
void show_help(int fd) {
    std::string path = find_help_file(getenv("PATH"));
    std::string topic;
    if (path.empty()) tty_write(fd, "qv.exe: the help file qv.hlp is not in this folder, on PATH or beside qv.exe\n");
    else if (read_help_topic(path, help_keyword, &topic) != 0)
        tty_write(fd, ("qv.exe: no topic " + std::string(help_keyword) + " in " + escape_name(path) + "\n").c_str());
    else tty_write(fd, topic.c_str());
}

// A key of in at the terminal after text (shown now unless it is already there); F1 shows
// the help and text again and waits on.
int key_with_help(int fd, TtyInput* in, const std::string& text, bool show_now) {
    for (;;) {
        int key = tty_read_key(fd, in, text, show_now);
        if (key != TTY_KEY_F1) return key;
        tty_write(fd, "\n");
        show_help(fd);
        show_now = true;
    }
}

}  // namespace

// Only the pointer is kept and it moves on as answers are used, so the text must outlive the
// questions. An empty string still counts as a script, one that has run out of answers.
void ask_script(const char* answers) { script = answers; }

void ask_help_topic(const char* keyword) { help_keyword = keyword; }

const std::string& ask_last_question() { return last_question; }

namespace {

// Writes the question and reads one of the letters of answers ("YN", "YNA"), Esc for N.
// Returns the letter, or -1 when there is no terminal to ask.
int ask_letter(const std::string& question, const char* answers) {
    require_job_thread("ask_yes_no");
    if (script) {
        last_question = question;
        int c = script_char();
        c = c < 0 ? -1 : toupper(c);
        // a scripted answer that is no letter of the question is a no, as a key is refused
        return c < 0 || strchr(answers, c) ? c : 'N';
    }
    int fd = question_terminal(question + " ");
    if (fd < 0) return -1;
    // the keys of a burst one after another; those after the answer go with it
    TtyInput keys = tty_input(false);
    for (bool shown = false;; shown = true) {
        int key = key_with_help(fd, &keys, question + " ", !shown);
        if (key < 0) {
            tty_write(fd, "\n");
            return -1;
        }
        key = key < 0x80 ? toupper(key) : key;
        if (key == KEY_ESC) key = 'N';
        if (key > 0 && key < 0x80 && strchr(answers, key)) {
            const char echo[] = { char(key), '\n', '\0' };
            tty_write(fd, echo);
            return key;
        }
        tty_write(fd, "\a");
    }
}

}  // namespace

int ask_yes_no(const std::string& question) {
    int answer = ask_letter(question, "YN");
    return answer < 0 ? -1 : answer == 'Y';
}

int ask_yes_no_all(const std::string& question) {
    int answer = ask_letter(question, "YNA");
    return answer < 0 ? -1 : answer == 'A' ? ASK_ALL : answer == 'Y';
}

int ask_text(const std::string& question, std::string* answer) {
    require_job_thread("ask_text");
    if (script) {
        last_question = question;
        if (*script == '\0') return -1;
        answer->clear();
        int c;
        while ((c = script_char()) >= 0 && c != '\n') answer->push_back(char(c));
        return 0;
    }
    int fd = question_terminal(question);
    if (fd < 0) return -1;
    return line_edit_read(fd, question, show_help, answer);
}

int ask_key(const std::string& text, bool erase) {
    require_job_thread("ask_key");
    if (script) {
        last_question = text;
        return script_char();
    }
    int fd = question_terminal(text);
    if (fd < 0) return -1;
    TtyInput keys = tty_input(false);
    int key = key_with_help(fd, &keys, text, true);
    if (erase) tty_write(fd, ("\r" + std::string(text.size(), ' ') + "\r").c_str());
    else tty_write(fd, "\n");
    return key;
}
