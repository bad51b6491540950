#pragma once
// The bytes of a copy: moved in the kernel where it can, else through a buffer, a file's
// holes kept as holes; and read back and compared for /V, the same way.
#include <sys/stat.h>

#include "worker/copy_file.h"

// Sets *failure (its error, and whether the written side gave it) and returns -1.
int copy_fail(CopyFailure* failure, int err, bool at_target);
// The bytes of in (whose stat is st) written to out from its start. Returns 0, or -1 with *failure.
int copy_bytes(int in, int out, const struct stat& st, CopyFailure* failure);
// Compares the copy out with its source in byte for byte, a hole of the source's against
// zeros or a hole of the copy's: 0 alike, -1 with *failure (COPY_MISMATCH where they differ).
int copy_compare(int in, int out, const struct stat& st, CopyFailure* failure);
