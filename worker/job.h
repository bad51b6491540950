#pragma once
// One job of the worker: the function, its operands, its target and its switches.
// The runners and the dispatcher share this record; the table of functions is worker/functions.h.
#include <string>
#include <vector>

// The ten functions, in the menu's order.
enum Function {
    FUNC_NONE = -1,
    FUNC_ATTR, FUNC_COPY, FUNC_DEL, FUNC_KILL, FUNC_LIST,
    FUNC_MOVE, FUNC_REN, FUNC_SEARCH, FUNC_TIME, FUNC_UP,
};

constexpr int STATUS_DONE = 0;     // every item done
constexpr int STATUS_FAILED = 1;   // some item failed or was refused
constexpr int STATUS_USAGE = 2;    // the command line can't be carried out

// A switch letter as a bit of Job::switches.
constexpr unsigned switch_bit(char letter) { return 1u << (letter - 'A'); }

// The switches by name; the switch table (worker/functions.cpp) gives each its letter.
enum Switch : unsigned {
    SWITCH_MENU    = switch_bit('M'),   // started from the menu
    SWITCH_VERIFY  = switch_bit('V'),
    SWITCH_YES     = switch_bit('Y'),   // yes to every question
    SWITCH_NEVER   = switch_bit('N'),   // COPY, MOVE: never replace an existing target
    SWITCH_ADD     = switch_bit('A'),   // UP: also the files the directory lacks
    SWITCH_SUBDIRS = switch_bit('S'),
    SWITCH_PAUSE   = switch_bit('P'),
    SWITCH_PRINT   = switch_bit('L'),
    SWITCH_CASE    = switch_bit('C'),   // letter case matters
    SWITCH_PHRASE  = switch_bit('F'),
    SWITCH_DATE    = switch_bit('D'),
    SWITCH_TIME    = switch_bit('T'),
    SWITCH_BARE    = switch_bit('B'),   // the item lines alone
};

struct Job {
    int function = FUNC_NONE;
    std::vector<std::string> operands;
    // LIST and SEARCH: the places in operands of those that stand for standard input, a "-"
    // typed before "--" (after it, or written ./-, a file named -), in order
    std::vector<size_t> input_operands;
    std::string target;                 // COPY, MOVE and REN
    unsigned switches = 0;              // SWITCH_VERIFY | ...
    std::string phrase;                 // /F:phrase
    bool has_phrase = false;
    bool never_pause = false;           // LIST /P:0
    // /D and /T, checked; a part not given is taken from the clock
    bool has_date = false;
    int year = 0, month = 0, day = 0;
    bool has_time = false;
    int hour = 0, minute = 0, second = 0;
    // ATTR: +R gives 1, -R gives -1, 0 when no change is asked
    int read_only_change = 0;
    std::vector<char> unsupported_attrs;   // the letters of +H, -S, ... as typed, in capitals
};

inline bool job_has(const Job& job, Switch which) { return (job.switches & which) != 0; }

// Whether operand i of the job stands for standard input.
inline bool job_reads_input(const Job& job, size_t i) {
    for (size_t at : job.input_operands)
        if (at == i) return true;
    return false;
}
