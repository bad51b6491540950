#pragma once
// The characters by which a name can disguise itself on a terminal that shows it: every
// Unicode format character (general category Cf: the direction marks, embeddings,
// overrides and isolates, the zero-width characters, the byte order mark, the tags) and
// the line and paragraph separators.

// Whether the code point is one of them.
bool is_disguising(unsigned code);
