#include "worker/cmdline.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <vector>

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

// The words of a command line, sorted.
struct Words {
    std::vector<std::string> plain;      // the function, then its operands
    size_t names_from = SIZE_MAX;        // plain[names_from] on came after --: names, whatever they look like
    std::vector<SwitchWord> switches;
    std::vector<std::string> dashed;     // the words before -- that begin with -: options
    std::vector<size_t> lone_dashes;     // the places in plain of the words "-" before --
    std::vector<std::string> attrs;      // the words before -- that look like ATTR's +R or -R, as typed
    bool help = false;                   // --help, -h or /? before --
};

bool is_help_word(const char* word) {
    return strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "/?") == 0;
}

// ATTR's -R, -H, -S and -A, which are no options.
bool is_attr_removal(const std::string& word) {
    return looks_like_attr(word) && word[0] == '-' && strchr("RHSA", toupper((unsigned char)word[1]));
}

// Sorts argv into w. After --, every word is a name but a last /M, which the menu shell
// puts there. Returns 0, or -1 for an empty word (the words are sorted all the same, so
// that the refusal names the function typed).
int sort_words(int argc, const char* const argv[], Words* w, Job* job) {
    int result = 0;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        bool names = w->names_from != SIZE_MAX;
        SwitchWord sw;
        if (word[0] == '\0') result = -1;
        if ((!names || i == argc - 1) && read_switch(word, &sw) == 0 && (!names || sw.letter == 'M')) {
            if (sw.row && sw.row->name == SWITCH_MENU) job->switches |= SWITCH_MENU;
            w->switches.push_back(sw);
        } else if (names) {
            w->plain.push_back(word);
        } else if (strcmp(word, "--") == 0) {
            w->names_from = w->plain.size();
        } else if (is_help_word(word)) {
            w->help = true;
        } else if (strcmp(word, "-") == 0) {
            w->lone_dashes.push_back(w->plain.size());
            w->plain.push_back(word);
        } else if (word[0] == '-') {
            w->dashed.push_back(word);
        } else {
            // "//v" is the path "/v"
            w->plain.push_back(word[0] == '/' && word[1] == '/' ? word + 1 : word);
        }
        if (!names && looks_like_attr(word) && !is_help_word(word)) w->attrs.push_back(word);
    }
    return result;
}

// The function typed, first of the words that are no switch or option; FUNC_NONE when
// there is none or it is no function.
int typed_function(const Words& w) { return w.plain.empty() ? FUNC_NONE : function_from_name(w.plain[0].c_str()); }

// Where "-" stands for standard input: the functions that read files in order.
bool reads_input(int function) { return function == FUNC_LIST || function == FUNC_SEARCH; }

// A word that begins with - and is no option of the function: refused before anything is
// done, so that a mistyped option never becomes a file.
int refuse_options(const Words& w, int function, std::string* reason) {
    std::vector<std::string> dashed = w.dashed;
    if (!w.lone_dashes.empty() && !reads_input(function)) dashed.push_back("-");
    for (const std::string& word : dashed) {
        if (function == FUNC_ATTR && is_attr_removal(word)) continue;
        std::string help = function == FUNC_NONE ? "qv.exe --help" : std::string("qv.exe ") + function_row(function).keyword + " --help";
        return refuse(reason, word + ": options are written as switches (" + help + " lists them); "
                              "a name that begins with - is written ./" + word);
    }
    return 0;
}

// The operands "-": standard input, but from the menu, where standard input is the terminal.
int take_input_operands(const Words& w, Job* job, std::string* reason) {
    if (w.lone_dashes.empty()) return 0;
    if (job_has(*job, SWITCH_MENU))
        return refuse(reason, "-: standard input is the terminal when started from the menu (a file named - is ./-)");
    // the function's word is plain[0]
    for (size_t at : w.lone_dashes) job->input_operands.push_back(at - 1);
    return 0;
}

}  // namespace

int read_info_request(int argc, const char* const argv[], Job* job, std::string* text, std::string* reason) {
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        *text = std::string("qv.exe ") + VERSION_TEXT + "\n";
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--completion-table") == 0) {
        *text = completion_table();
        return 0;
    }
    Words w;
    if (sort_words(argc, argv, &w, job) != 0 || !w.help) return -1;
    job->function = typed_function(w);
    if (!w.plain.empty() && job->function == FUNC_NONE) return refuse(reason, "unknown function '" + w.plain[0] + "'");
    *text = help_text(job->function);
    return 0;
}

int parse_command_line(int argc, const char* const argv[], Job* job, std::string* reason) {
    Words w;
    int empty = sort_words(argc, argv, &w, job);
    job->function = typed_function(w);
    if (empty) return refuse(reason, "an empty word on the command line");
    if (refuse_options(w, job->function, reason)) return STATUS_USAGE;
    if (w.plain.empty()) return refuse(reason, "no function given");
    if (job->function == FUNC_NONE) return refuse(reason, "unknown function '" + w.plain[0] + "'");
    for (const SwitchWord& sw : w.switches)
        if (apply_switch(sw, job, reason)) return STATUS_USAGE;
    if (job_has(*job, SWITCH_NEVER) && job_has(*job, SWITCH_YES))
        return refuse(reason, "/N and /Y can't go together: /N never replaces, /Y always does");
    // ATTR's changes in the order typed; the options of the others were refused
    for (const std::string& word : w.attrs)
        if (job->function == FUNC_ATTR && read_attr_change(word, job, reason)) return STATUS_USAGE;
    for (size_t i = 1; i < w.plain.size(); i++) {
        const std::string& word = w.plain[i];
        if (job->function != FUNC_ATTR || i >= w.names_from || !looks_like_attr(word)) job->operands.push_back(word);
    }
    if (take_input_operands(w, job, reason)) return STATUS_USAGE;
    return check_operands(job, reason);
}
