#pragma once
// The copy engine: a file's bytes, permissions and times copied so that no half file
// is ever left, by the fastest means the two file systems allow.
#include <string>
#include <sys/stat.h>

#include "worker/copy_place.h"

constexpr int COPY_REPLACE = 1;     // the target may exist and is replaced
constexpr int COPY_VERIFY = 2;      // the copy is read back and compared with the source
constexpr int COPY_ONE_LINK = 4;    // a file of more than one link is left as it is (COPY_LINKS_LEFT)
constexpr int COPY_MISMATCH = -2;   // CopyFailure::err when the copy read back differs

struct CopyFailure {
    int err;          // an error number, or COPY_MISMATCH
    bool at_target;   // the target's side failed, not the source's
};

// Copies source's bytes, permissions and times to target. A new file is written unnamed in
// the target's directory and linked in once complete; a file replaced (COPY_REPLACE), or one
// on a file system without unnamed files, goes to a temporary name beside the target that is
// renamed into place. Without COPY_REPLACE an existing target is never replaced. On failure
// the target and the source are as they were and no temporary file stays. Nothing else in
// the target's directory is ever removed: a temporary name left by a copy killed with
// SIGKILL stays, since no name alone tells it from a file of the user's.
// The source is a name relative to source_at: AT_FDCWD and a path as typed, or an open
// directory and a name in it, never followed through a symbolic link. seen: the source as
// the caller found it a moment ago (a regular one is opened without a second look), or
// nullptr. The target is name in place (a path as typed in the place of copy_place_typed).
// A source that is no regular file is refused as open_regular refuses it.
// Returns 0 with *made (where given) the copy's stat, -1 with *failure, or COPY_LINKS_LEFT
// with COPY_ONE_LINK: the source has more than one link, and nothing was done.
constexpr int COPY_LINKS_LEFT = 1;
int copy_file_at(int source_at, const std::string& source, const struct stat* seen, const CopyPlace& place,
                 const std::string& name, int flags, CopyFailure* failure, struct stat* made = nullptr);
// The same from one path to another, as typed.
int copy_file_safely(const std::string& source, const std::string& target, int flags, CopyFailure* failure);
std::string copy_failure_text(const CopyFailure& failure);
// Called with the temporary file once its bytes are written; tests change it to see /V work.
extern void (*copy_written_hook)(int fd);
