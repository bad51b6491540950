#pragma once
// Key sequences both programs read.

// The sequences F1 sends: xterm and its kin, the VT220 and the Linux console.
constexpr const char* F1_SEQUENCES[] = { "\x1bOP", "\x1b[11~", "\x1b[[A" };

// A key of the keypad in application mode (smkx), and the character it types.
struct KeypadKey {
    const char* bytes;
    char typed;
};

// The keypad in application mode: Enter and the keys that give characters.
constexpr KeypadKey KEYPAD_KEYS[] = {
    { "\x1bOM", '\r' },
    { "\x1bOX", '=' },
    { "\x1bOj", '*' },
    { "\x1bOk", '+' },
    { "\x1bOl", ',' },
    { "\x1bOm", '-' },
    { "\x1bOn", '.' },
    { "\x1bOo", '/' },
    { "\x1bOp", '0' },
    { "\x1bOq", '1' },
    { "\x1bOr", '2' },
    { "\x1bOs", '3' },
    { "\x1bOt", '4' },
    { "\x1bOu", '5' },
    { "\x1bOv", '6' },
    { "\x1bOw", '7' },
    { "\x1bOx", '8' },
    { "\x1bOy", '9' },
};
