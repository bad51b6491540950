#pragma once
// Terminal bytes to the PC's key codes.
#include "platform/key_codes.h"

struct Profile;

// Adds the key sequences of the terminal's profile, besides the built-in ones, in place of
// those of an earlier call. Only sequences that start with Esc are taken: a single control
// byte always keeps its own meaning.
// Returns 0, or -1 when the profile is not from an entry (the built-in rows still serve).
int keys_init(const Profile* profile);

// Decodes the first key in bytes. Returns the bytes used (key set), 0 while a sequence
// is incomplete, -1 for an unknown sequence or a character the PC has no code for.
// A lone Esc is incomplete: the caller takes it as Esc when no more bytes follow in time.
// Esc followed by Esc is the first one pressed alone (1 byte used, KEY_ESC).
int keys_decode(const char* bytes, int len, KeyCode* key);

// The length of the unknown sequence at the start of bytes, to be dropped: a CSI sequence
// up to its final byte, SS3 and one byte, Esc and one byte, a whole UTF-8 character (one
// byte of invalid UTF-8), otherwise 1. At least 1, never more than len (len >= 1).
int keys_unknown_length(const char* bytes, int len);
