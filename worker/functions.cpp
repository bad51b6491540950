/*
 * Turns two constant tables, one of functions and one of switches, into usage lines, help texts,
 * shell completion words and the dispatch of a job. A function's row names its switches by letter,
 * and takes() joins the two tables, so the texts for one function follow the order of the switch
 * table. Lookups go from a typed word to an index and from there to a row; run_job calls the
 * runner in that row. The tables never change, so the lookups can hand out references and pointers
 * into them.
 */
#include "worker/functions.h"

#include <cassert>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "worker/ask.h"
#include "worker/attr.h"
#include "worker/copy.h"
#include "worker/dates.h"
#include "worker/del.h"
#include "worker/kill.h"
#include "worker/list.h"
#include "worker/ren.h"
#include "worker/report.h"
#include "worker/search.h"
#include "worker/time.h"
#include "worker/up.h"

namespace {

// In the order of Function, which is the menu's. Each function's switches stand in the
// order of the switch table, which is the order of every text that lists them.
constexpr FunctionRow function_rows[] = {
    { "ATTR",   run_attr,   "SB",    false, "a file name",            "files [+R|-R ...]", "+R -R",
      "list files with their attributes, or change read-only (+R, -R)" },
    { "COPY",   run_copy,   "SVYN",  true,  "the files and a target", "files target", "",
      "copy files and directories into a directory, to a name or by a pattern" },
    { "DEL",    run_del,    "SY",    false, "a file name",            "files", "",
      "delete files" },
    { "KILL",   run_kill,   "Y",     false, "a directory name",       "dirs", "",
      "remove directories with everything in them" },
    { "LIST",   run_list,   "SPLB",  false, "a file name",            "files", "",
      "show the text of files, or print it" },
    { "MOVE",   run_move,   "SVYN",  true,  "the files and a target", "files target", "",
      "move files and directories: a rename, or a copy, then the sources go" },
    { "REN",    run_ren,    "",      true,  "the files and a target", "old new", "",
      "rename files or directories within their own directory" },
    { "SEARCH", run_search, "SPBCF", false, "a file name",            "files", "",
      "show the lines of files that hold a phrase" },
    { "TIME",   run_time,   "SDT",   false, "a file name",            "files", "",
      "set the date and time of files" },
    { "UP",     run_up,     "VYA",   false, "a directory name",       "dirs", "",
      "refresh directories from the current one: older namesakes go" },
};
// Function's values index the table, from 0 to FUNC_UP, which is 9, so ten rows are needed. Only
// the number is checked here: two rows swapped would still compile, and each keyword would then
// carry the other's index.
static_assert(std::size(function_rows) == FUNC_UP + 1, "one row for each Function");

// Takes any value, so it never returns -1. A missing and an empty value come out alike, with
// has_phrase false and the phrase cleared, which also undoes a phrase that an earlier call stored.
int parse_phrase(const char* value, Job* job) {
    job->has_phrase = value && value[0] != '\0';
    job->phrase = job->has_phrase ? value : "";
    return 0;
}

// Without a value the switch is accepted and the job left as it was; otherwise the result of
// read_date decides whether the value is good.
int parse_date(const char* value, Job* job) { return value ? read_date(value, job) : 0; }

int parse_clock(const char* value, Job* job) { return value ? read_clock(value, job) : 0; }

// The text must be exactly "0": "00" or an empty value gives -1. Without a value never_pause keeps
// what it had.
int parse_pause(const char* value, Job* job) {
    if (!value) return 0;
    if (strcmp(value, "0") != 0) return -1;
    job->never_pause = true;
    return 0;
}

// In the order every text lists them; /M, which the menu shell puts last, is no user's.
constexpr SwitchRow switch_rows[] = {
    { 'S', SWITCH_SUBDIRS, VALUE_NONE,  nullptr,      nullptr, nullptr, "/S",
      "also the matching files in every subdirectory below" },
    { 'V', SWITCH_VERIFY,  VALUE_NONE,  nullptr,      nullptr, nullptr, "/V",
      "verify: read back each written file and compare it" },
    { 'Y', SWITCH_YES,     VALUE_NONE,  nullptr,      nullptr, nullptr, "/Y",
      "answer yes to every question (replace, delete, remove)" },
    { 'N', SWITCH_NEVER,   VALUE_NONE,  nullptr,      nullptr, nullptr, "/N",
      "never replace: skip an existing target without a question" },
    { 'P', SWITCH_PAUSE,   VALUE_TAKEN, parse_pause,  "value", "/P or /P:0", "/P[:0]",
      "pause at every screenful (default on a terminal; /P:0 never)" },
    { 'L', SWITCH_PRINT,   VALUE_NONE,  nullptr,      nullptr, nullptr, "/L",
      "send to the printer instead of the screen" },
    { 'B', SWITCH_BARE,    VALUE_NONE,  nullptr,      nullptr, nullptr, "/B",
      "bare: the item lines alone, no counts; SEARCH: file:line:text" },
    { 'C', SWITCH_CASE,    VALUE_NONE,  nullptr,      nullptr, nullptr, "/C",
      "letter case matters" },
    { 'F', SWITCH_PHRASE,  VALUE_TAKEN, parse_phrase, nullptr, nullptr, "/F:phrase",
      "the phrase to look for; without it the worker asks" },
    { 'D', SWITCH_DATE,    VALUE_TAKEN, parse_date,   "date",  "/D:YYYY-MM-DD", "/D:YYYY-MM-DD",
      "the new date" },
    { 'T', SWITCH_TIME,    VALUE_TAKEN, parse_clock,  "time",  "/T:HH:MM or /T:HH:MM:SS", "/T:HH:MM[:SS]",
      "the new time" },
    { 'A', SWITCH_ADD,     VALUE_NONE,  nullptr,      nullptr, nullptr, "/A",
      "also copy the files the directory does not have yet" },
    { 'M', SWITCH_MENU,    VALUE_NONE,  nullptr,      nullptr, nullptr, "/M",
      "started from the menu: wait for a key, then go back to it" },
};

// The one test of whether a text for a function mentions a switch. Excluding SWITCH_MENU by name
// keeps /M out of these texts even if a row's letters were to list it.
bool takes(const FunctionRow& function, const SwitchRow& row) {
    return row.name != SWITCH_MENU && strchr(function.switches, row.letter) != nullptr;
}

// "COPY files target [/S] [/V] [/Y]": the operands, then the switches.
std::string function_usage(const FunctionRow& function) {
    std::string usage = std::string(function.keyword) + " " + function.operands;
    // REN, with no letters, gets no brackets at all: "REN old new".
    for (const SwitchRow& row : switch_rows)
        if (takes(function, row)) usage += std::string(" [") + row.form + "]";
    return usage;
}

// The words a shell completes after the function: "/F:" for a switch that waits for its value.
// The words a shell completes after the function: its own words, then its switches as the
// help shows them, "/F:" for one that waits for its value, "/P" and "/P:0" for "/P[:0]".
std::string completion_words(const FunctionRow& function) {
    // Each word brings its own leading space, so a function with neither words nor switches gives
    // an empty string, and the keyword before it needs no separator.
    std::string words = function.words[0] ? std::string(" ") + function.words : "";
    for (const SwitchRow& row : switch_rows) {
        if (!takes(function, row)) continue;
        std::string form = row.form;
        // A character not found gives npos, the largest size_t, so the comparison below also sorts
        // the forms that lack one or both. "/F:phrase" has its colon at 2 and no bracket, and
        // "/T:HH:MM[:SS]" has its colon before the bracket: both are cut after the first colon, to
        // "/F:" and "/T:". In "/P[:0]" the bracket at 2 comes before the colon at 3, giving "/P"
        // and "/P" + ":0". In "/S" both are npos, so the form is taken whole.
        size_t colon = form.find(':'), open = form.find('[');
        if (colon < open) words += " " + form.substr(0, colon + 1);
        else if (open != std::string::npos) words += " " + form.substr(0, open) + " " + form.substr(0, open) + form.substr(open + 1, form.find(']') - open - 1);
        else words += " " + form;
    }
    return words;
}

std::string switch_line(const SwitchRow& row) {
    std::string line = std::string("  ") + row.form;
    // Meanings start in column 18, counted from 0: "  /S" is 4 long and gets 14 spaces. A form
    // that fills the column or passes it still gets one space, and the test keeps the unsigned
    // subtraction from wrapping.
    line.append(line.size() < 18 ? 18 - line.size() : 1, ' ');
    return line + row.meaning + "\n";
}

std::string function_help(const FunctionRow& function) {
    std::string text = "usage: qv.exe " + function_usage(function) + "\n" + function.summary + "\n";
    for (const SwitchRow& row : switch_rows)
        if (takes(function, row)) text += switch_line(row);
    return text;
}

}  // namespace

// The index isn't checked: function must be from FUNC_ATTR to FUNC_UP, so a caller rules out
// FUNC_NONE, which is -1, first.
const FunctionRow& function_row(int function) { return function_rows[function]; }

int function_count() { return int(std::size(function_rows)); }

// The whole word must match, so "DE" doesn't find DEL. The index found is itself the Function
// value, by the order of the table.
int function_from_name(const char* word) {
    for (int i = 0; i < function_count(); i++)
        if (strcasecmp(word, function_rows[i].keyword) == 0) return i;
    return FUNC_NONE;
}

// Compares the letter as given, so the caller makes it a capital first. Unlike the help texts,
// this finds /M too.
const SwitchRow* switch_row(char letter) {
    for (const SwitchRow& row : switch_rows)
        if (row.letter == letter) return &row;
    return nullptr;
}

// The result has no newline at its end, unlike the help texts.
std::string usage_line(int function) {
    if (function != FUNC_NONE) return "usage: qv.exe " + function_usage(function_rows[function]);
    std::string line = "usage: qv.exe ";
    for (int i = 0; i < function_count(); i++) line += std::string(i ? "|" : "") + function_rows[i].keyword;
    // within 80 columns: qv.exe --help tells the rest
    return line + " [argument ...]";
}

std::string help_text(int function) {
    if (function != FUNC_NONE) return function_help(function_rows[function]);
    std::string text = "usage: qv.exe FUNCTION [operand ...] [target] [/switch ...]\n"
                       "       qv.exe FUNCTION --help | --help [FUNCTION] | --version\n\nFunctions:\n";
    for (const FunctionRow& row : function_rows) text += "  " + function_usage(row) + "\n      " + row.summary + "\n";
    text += "\nSwitches (in any letter case, anywhere on the line):\n";
    // /M is left out here by its own test, since takes() is only asked about a single function.
    for (const SwitchRow& row : switch_rows)
        if (row.name != SWITCH_MENU) text += switch_line(row);
    text += "\nA path that begins like a switch is written with a second slash: //v.\n"
            "Options are written as switches; a name that begins with - is written ./-r,\n"
            "or after --, which ends the switches. Quote wildcards: qv.exe DEL '*.bak'.\n"
            "Exit status: 0 all done (or skipped at your answer); 1 some item failed, or\n"
            "SEARCH found no line; 2 the command line can't be carried out.\n";
    return text;
}

int run_job(const Job& job) {
    assert(job.function >= 0 && job.function < function_count());
    // The count is cleared and the help topic set before the runner starts, as the runner may ask
    // questions and report items from its first step.
    report_reset();
    ask_help_topic(function_rows[job.function].keyword);
    int status = function_rows[job.function].run(job);
    // a runner that can't go on has said why; the usage line follows, as for the command line
    if (status == STATUS_USAGE) report_problem("", usage_line(job.function));
    return status;
}

// No recursion: usage_line returns a string, which selects the overload that takes the finished
// line.
void report_usage(const std::string& reason, int function) { report_usage(reason, usage_line(function)); }

// One line for each function, such as "ATTR +R -R /S /B" or "LIST /S /P /P:0 /L /B"; REN's line is
// its keyword alone.
std::string completion_table() {
    std::string table;
    for (const FunctionRow& row : function_rows) table += row.keyword + completion_words(row) + "\n";
    return table;
}
