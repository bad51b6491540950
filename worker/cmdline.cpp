#include "worker/cmdline.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "common/version.h"
#include "worker/dates.h"
#include "worker/functions.h"
#include "worker/paths.h"


namespace {

struct SwitchWord {
    char letter;            // in capitals
    const SwitchRow* row;   // nullptr: a letter no function takes
    const char* word;
    const char* value;      // nullptr: none given
};

// A switch is "/" and a letter, alone or followed by ":value"; any other word is a path.
int read_switch(const char* word, SwitchWord* sw) {
    if (word[0] != '/' || !isalpha((unsigned char)word[1])) return -1;
    if (word[2] != '\0' && word[2] != ':') return -1;
    char letter = char(toupper((unsigned char)word[1]));
    *sw = { letter, switch_row(letter), word, word[2] == ':' ? word + 3 : nullptr };
    return 0;
}

int refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return STATUS_USAGE;
}

int apply_switch(const SwitchWord& sw, Job* job, std::string* reason) {
    char letter = sw.letter;
    std::string name = std::string("/") + letter;
    const FunctionRow& function = function_row(job->function);
    if (!sw.row || (sw.row->name != SWITCH_MENU && !strchr(function.switches, letter)))
        return refuse(reason, name + ": " + function.keyword + " has no switch " + letter);
    if (sw.value && sw.row->value == VALUE_NONE) return refuse(reason, name + " takes no value");
    job->switches |= sw.row->name;
    if (sw.row->parse && sw.row->parse(sw.value, job) != 0)
        return refuse(reason, std::string("bad ") + sw.row->bad + " '" + sw.value + "' for " + name + " (use " + sw.row->use + ")");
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

bool same_directory(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return stat(a.empty() ? "." : a.c_str(), &sa) == 0 && stat(b.empty() ? "." : b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// REN's new name: a bare name, or one written with the directory part of every old name.
bool new_name_in_place(const Job& job) {
    if (job.target.find('/') == std::string::npos) return true;
    std::string target_dir, new_name, dir, name;
    split_path(job.target, &target_dir, &new_name);
    for (const std::string& operand : job.operands) {
        split_path(operand, &dir, &name);
        if (!same_directory(dir, target_dir)) return false;
    }
    return true;
}

int check_operands(Job* job, std::string* reason) {
    const FunctionRow& function = function_row(job->function);
    std::string needs = std::string(function.keyword) + " needs " + function.needs;
    if (function.has_target) {
        if (job->operands.size() < 2) return refuse(reason, needs);
        job->target = job->operands.back();
        job->operands.pop_back();
        if (job->function == FUNC_REN && !new_name_in_place(*job))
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
            if (sw.row && sw.row->name == SWITCH_MENU) job->switches |= SWITCH_MENU;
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

int read_info_request(int argc, const char* const argv[], std::string* text, std::string* reason) {
    if (argc < 2) return -1;
    const char* first = argv[1];
    if (strcmp(first, "--version") == 0 && argc == 2) {
        *text = std::string("qv.exe ") + VERSION_TEXT + "\n";
        return 0;
    }
    if (strcmp(first, "--help") != 0 && strcmp(first, "-h") != 0 && strcmp(first, "/?") != 0) return -1;
    if (argc > 3) return refuse(reason, std::string(first) + " takes one function name at the most");
    int function = argc == 3 ? function_from_name(argv[2]) : FUNC_NONE;
    if (argc == 3 && function == FUNC_NONE) return refuse(reason, std::string("unknown function '") + argv[2] + "'");
    *text = help_text(function);
    return 0;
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
