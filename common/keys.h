#pragma once
// Key sequences both programs read.

// The sequences F1 sends: xterm and its kin, the VT220 and the Linux console.
constexpr const char* F1_SEQUENCES[] = { "\x1bOP", "\x1b[11~", "\x1b[[A" };
