#include "worker/ask.h"

#include <cctype>
#include <cstdio>

#include "worker/report.h"
#include "worker/tty.h"

namespace {

constexpr int KEY_ESC = 27;

const char* script = nullptr;   // nullptr: the terminal answers
std::string last_question;

int script_char() {
    if (*script == '\0') return -1;
    return (unsigned char)*script++;
}

// The terminal, with what the job printed so far shown before the question.
int question_terminal(const std::string& question) {
    last_question = question;
    int fd = tty_open();
    if (fd < 0) return -1;
    fflush(stdout);
    fflush(report_out());
    tty_write(fd, question.c_str());
    return fd;
}

}  // namespace

void ask_script(const char* answers) { script = answers; }

const std::string& ask_last_question() { return last_question; }

int ask_yes_no(const std::string& question) {
    if (script) {
        last_question = question;
        int c = script_char();
        return c < 0 ? -1 : toupper(c) == 'Y';
    }
    int fd = question_terminal(question + " ");
    if (fd < 0) return -1;
    for (;;) {
        int key = tty_read_key(fd);
        if (key < 0) {
            tty_write(fd, "\n");
            return -1;
        }
        key = toupper(key);
        if (key == 'Y' || key == 'N' || key == KEY_ESC) {
            tty_write(fd, key == 'Y' ? "Y\n" : "N\n");
            return key == 'Y';
        }
        tty_write(fd, "\a");
    }
}

int ask_text(const std::string& question, std::string* answer) {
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
    return tty_read_line(fd, answer);
}

int ask_key(const std::string& text, bool erase) {
    if (script) {
        last_question = text;
        return script_char();
    }
    int fd = question_terminal(text);
    if (fd < 0) return -1;
    int key = tty_read_key(fd);
    if (erase) tty_write(fd, ("\r" + std::string(text.size(), ' ') + "\r").c_str());
    else tty_write(fd, "\n");
    return key;
}
