#include "worker/cmdline.h"

#include <cctype>
#include <cstring>

#include "worker/functions.h"

namespace {

constexpr int VALUE_NONE = 0;    // the switch stands alone
constexpr int VALUE_TAKEN = 1;   // it may carry :value

// Every switch letter; which functions take it is their row's business.
struct SwitchRow {
    char letter;
    int value;
};

constexpr SwitchRow switch_rows[] = {
    { 'M', VALUE_NONE  },
    // copies
    { 'V', VALUE_NONE  },
    { 'Y', VALUE_NONE  },
    { 'A', VALUE_NONE  },
    // subdirectories
    { 'S', VALUE_NONE  },
    // listing
    { 'P', VALUE_NONE  },
    { 'L', VALUE_NONE  },
    // searching
    { 'C', VALUE_NONE  },
    { 'F', VALUE_TAKEN },
    // dates
    { 'D', VALUE_TAKEN },
    { 'T', VALUE_TAKEN },
};

struct SwitchWord {
    const SwitchRow* row;
    const char* word;
    const char* value;   // nullptr: none given
};

const SwitchRow* switch_row(char letter) {
    for (const SwitchRow& row : switch_rows)
        if (row.letter == letter) return &row;
    return nullptr;
}

// A switch is "/" and a known letter, alone or followed by ":value".
int read_switch(const char* word, SwitchWord* sw) {
    if (word[0] != '/' || word[1] == '\0') return -1;
    if (word[2] != '\0' && word[2] != ':') return -1;
    const SwitchRow* row = switch_row(char(toupper((unsigned char)word[1])));
    if (!row) return -1;
    *sw = { row, word, word[2] == ':' ? word + 3 : nullptr };
    return 0;
}

int read_digits(const char* text, int count, int* number) {
    *number = 0;
    for (int i = 0; i < count; i++) {
        if (!isdigit((unsigned char)text[i])) return -1;
        *number = *number * 10 + (text[i] - '0');
    }
    return 0;
}

int days_in_month(int year, int month) {
    constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// YYYY-MM-DD
int read_date(const char* text, Job* job) {
    if (strlen(text) != 10 || text[4] != '-' || text[7] != '-') return -1;
    if (read_digits(text, 4, &job->year) || read_digits(text + 5, 2, &job->month) ||
        read_digits(text + 8, 2, &job->day))
        return -1;
    if (job->year < 1900 || job->month < 1 || job->month > 12) return -1;
    if (job->day < 1 || job->day > days_in_month(job->year, job->month)) return -1;
    job->has_date = true;
    return 0;
}

// H:MM, HH:MM, H:MM:SS or HH:MM:SS
int read_clock(const char* text, Job* job) {
    int hour_digits = text[0] != '\0' && text[1] == ':' ? 1 : 2;
    const char* rest = text + hour_digits;
    if (read_digits(text, hour_digits, &job->hour) || rest[0] != ':') return -1;
    if (read_digits(rest + 1, 2, &job->minute)) return -1;
    job->second = 0;
    if (rest[3] == ':') {
        if (read_digits(rest + 4, 2, &job->second) || rest[6] != '\0') return -1;
    } else if (rest[3] != '\0') {
        return -1;
    }
    if (job->hour > 23 || job->minute > 59 || job->second > 59) return -1;
    job->has_time = true;
    return 0;
}

int refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return STATUS_USAGE;
}

int apply_switch(const SwitchWord& sw, Job* job, std::string* reason) {
    char letter = sw.row->letter;
    std::string name = std::string("/") + letter;
    const FunctionRow& function = function_row(job->function);
    if (letter != 'M' && !strchr(function.switches, letter))
        return refuse(reason, name + " is not a switch of " + function.keyword);
    if (sw.value && sw.row->value == VALUE_NONE) return refuse(reason, name + " takes no value");
    job->switches |= switch_bit(letter);
    if (letter == 'F') {
        job->has_phrase = sw.value && sw.value[0] != '\0';
        job->phrase = job->has_phrase ? sw.value : "";
    } else if (letter == 'D' && sw.value && read_date(sw.value, job)) {
        return refuse(reason, std::string("bad date '") + sw.value + "' for /D (use /D:YYYY-MM-DD)");
    } else if (letter == 'T' && sw.value && read_clock(sw.value, job)) {
        return refuse(reason, std::string("bad time '") + sw.value + "' for /T (use /T:HH:MM or /T:HH:MM:SS)");
    }
    return 0;
}

// "+R", "-h": an attribute change of ATTR.
int read_attr_change(const std::string& word, Job* job, std::string* reason) {
    char letter = char(toupper((unsigned char)word[1]));
    if (letter == 'R') {
        job->read_only_change = word[0] == '+' ? 1 : -1;
    } else if (letter == 'H' || letter == 'S' || letter == 'A') {
        job->unsupported_attrs.push_back(letter);
    } else {
        return refuse(reason, "unknown attribute " + word + " (ATTR knows +R and -R)");
    }
    return 0;
}

bool looks_like_attr(const std::string& word) {
    return word.size() == 2 && (word[0] == '+' || word[0] == '-') && isalpha((unsigned char)word[1]);
}

int check_operands(Job* job, std::string* reason) {
    const FunctionRow& function = function_row(job->function);
    std::string needs = std::string(function.keyword) + " needs " + function.needs;
    if (function.has_target) {
        if (job->operands.size() < 2) return refuse(reason, needs);
        job->target = job->operands.back();
        job->operands.pop_back();
        if (job->function == FUNC_REN && job->target.find('/') != std::string::npos)
            return refuse(reason, "REN gives a new name within the same directory, not '" + job->target + "'");
        return 0;
    }
    if (job->operands.empty()) return refuse(reason, needs);
    return 0;
}

int sort_words(int argc, const char* const argv[], std::vector<std::string>* words,
               std::vector<SwitchWord>* switches, Job* job) {
    for (int i = 1; i < argc; i++) {
        SwitchWord sw;
        if (read_switch(argv[i], &sw) == 0) {
            if (sw.row->letter == 'M') job->switches |= switch_bit('M');
            switches->push_back(sw);
        } else if (argv[i][0] == '\0') {
            return -1;
        } else {
            // "//v" is the path "/v"
            words->push_back(argv[i][0] == '/' && argv[i][1] == '/' ? argv[i] + 1 : argv[i]);
        }
    }
    return 0;
}

}  // namespace

std::string usage_line() {
    std::string line = "usage: qv.exe ";
    for (int i = 0; i < function_count(); i++) line += std::string(i ? "|" : "") + function_row(i).keyword;
    return line + " [operand ...] [target] [/switch ...]";
}

int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason) {
    std::vector<std::string> words;
    std::vector<SwitchWord> switches;
    if (sort_words(argc, argv, &words, &switches, job)) return refuse(reason, "an empty word on the command line");
    if (words.empty()) return refuse(reason, "no function given");
    job->function = function_from_name(words[0].c_str());
    if (job->function == FUNC_NONE) return refuse(reason, "unknown function '" + words[0] + "'");
    for (const SwitchWord& sw : switches)
        if (apply_switch(sw, job, reason)) return STATUS_USAGE;
    for (size_t i = 1; i < words.size(); i++) {
        if (job->function == FUNC_ATTR && looks_like_attr(words[i])) {
            if (read_attr_change(words[i], job, reason)) return STATUS_USAGE;
        } else {
            job->operands.push_back(words[i]);
        }
    }
    return check_operands(job, reason);
}
