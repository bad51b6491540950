// The menu's operand line: the worker's name, the keyword, the operand field and the target
// field joined and split into the worker's argument vector. The input's first byte picks the
// function; the rest is the operand field, a NUL, then the target field (each cut to the
// field's width). The split is compared with a plain splitter written from the rules alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/home.h"
#include "shell/menu.h"
#include "shell/worker_start.h"

constexpr size_t FIELD_MAX = 78;

static bool is_separator(char ch) { return ch == ' ' || ch == ',' || ch == ';'; }

// A piece as typed (raw, its quotes in it) that is an unquoted ~ or begins with an unquoted
// ~/ names the home folder, as a shell's does; where there is none it stays as typed.
static void add_piece(std::vector<std::string>* pieces, const std::string& piece, const std::string& raw) {
    if (piece.empty()) return;
    std::string home = raw == "~" || raw.rfind("~/", 0) == 0 ? home_folder() : "";
    pieces->push_back(home.empty() ? piece : home + piece.substr(1));
}

// Pieces between blanks, commas and semicolons outside double quotes, the quotes dropped,
// a piece of quotes only none at all; at most room of them. Empty with an unmatched quote.
static std::vector<std::string> reference_split(std::string_view line, size_t room) {
    std::vector<std::string> pieces;
    std::string piece, raw;
    bool quoted = false;
    for (char ch : line) {
        if (!quoted && is_separator(ch)) {
            add_piece(&pieces, piece, raw);
            piece.clear();
            raw.clear();
            continue;
        }
        raw += ch;
        if (ch == '"') quoted = !quoted;
        else piece += ch;
    }
    if (quoted) return {};
    add_piece(&pieces, piece, raw);
    if (pieces.size() > room) pieces.resize(room);
    return pieces;
}

// The next NUL-separated part of rest, which loses it, cut to a field's width.
static std::string next_field(std::string_view* rest) {
    size_t end = rest->find('\0');
    std::string field(rest->substr(0, end));
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    if (field.size() > FIELD_MAX) field.resize(FIELD_MAX);
    return field;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int function_number = data[0] % FUNCTION_COUNT + 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string operands = next_field(&rest);
    std::string target = next_field(&rest);
    std::string line = std::string("qv.exe ") + function_names[function_number - 1] + " " +
                       operands + " " + target + " /M";
    std::vector<std::string> wanted = reference_split(line, WORKER_ARGV_SIZE - 1);
    int status = build_worker_args(function_number, "qv.exe", operands.c_str(), target.c_str());
    if (status != (wanted.empty() ? -1 : 0)) std::abort();
    if (worker_argc != int(wanted.size()) || worker_argv[worker_argc] != nullptr) std::abort();
    for (int i = 0; i < worker_argc; ++i)
        if (worker_argv[i] == nullptr || wanted[size_t(i)] != worker_argv[i]) std::abort();
    return 0;
}
