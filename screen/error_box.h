#pragma once
// The error box: a message in a solid-framed box away from the cursor, gone after a key.

constexpr int ERR_BAD_FUNCTION = 60;
constexpr int ERR_BAD_ITEM = 61;
constexpr int ERR_NO_HELP = 62;
constexpr int ERR_UNRECOGNIZED = 63;
constexpr int ERR_ONE_TARGET = 64;
constexpr int ERR_NO_HELP_FILE = 65;
constexpr int ERR_TOPIC_NOT_FOUND = 66;

// Shows the message of code, beeps, waits for a key; the screen and cursor come back as they were.
void error_box(int code);
