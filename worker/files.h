#pragma once
// File operations the standard library lacks: renames that never replace, removal that
// never follows a symbolic link, and copies that never leave half a file.
#include <string>
#include <ctime>
#include <sys/stat.h>

// No write permission for anyone: the R attribute.
bool is_read_only(const struct stat& st);
// The two lead to one file.
bool same_file(const struct stat& a, const struct stat& b);
// a was changed before b.
bool older_than(const struct stat& a, const struct stat& b);

// Opens a regular file to read, name relative to the directory open as at. Never opens
// one that could block or act on being opened (a FIFO, a device), and without follow
// never goes through a symbolic link. Returns the descriptor with *st, or -1 with errno:
// EISDIR, ELOOP (a link, without follow), EINVAL (no regular file) or the system's.
int open_regular(int at, const char* name, bool follow, struct stat* st);
// The same for a name the caller has just found a regular file: opened without looking first.
int open_seen_regular(int at, const char* name, bool follow, struct stat* st);

// Renames, never replacing an existing name. Returns 0, or -1 with errno (EEXIST when to exists).
int rename_no_replace(const char* from, const char* to);
// The same with each name relative to an open directory (AT_FDCWD: the current one).
int rename_no_replace_at(int from_at, const char* from, int to_at, const char* to);

// Removes the directory open as fd, named name in the directory open as parent, and all it
// holds; the walk takes fd. A symbolic link is removed as a link, never followed, and no
// directory on another file system is entered. Entries that stay are reported under
// shown_as. Returns 0, or -1 when something stayed.
int remove_tree_at(int parent, const std::string& name, int fd, const std::string& shown_as);

constexpr int COPY_REPLACE = 1;     // the target may exist and is replaced
constexpr int COPY_VERIFY = 2;      // the copy is read back and compared with the source
constexpr int COPY_SOURCE_SEEN = 4; // the caller found the source a regular file: not looked at again before it is opened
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
// Each name is relative to its directory: AT_FDCWD and a path as typed, or an open
// directory and a name in it, never followed through a symbolic link on the source's side.
// A source that is no regular file is refused as open_regular refuses it.
// Returns 0 with *made (where given) the copy's stat, or -1 with *failure.
int copy_file_at(int source_at, const std::string& source, int target_at, const std::string& target, int flags,
                 CopyFailure* failure, struct stat* made = nullptr);
int copy_file_safely(const std::string& source, const std::string& target, int flags, CopyFailure* failure);
std::string copy_failure_text(const CopyFailure& failure);
// Called with the temporary file once its bytes are written; tests change it to see /V work.
extern void (*copy_written_hook)(int fd);
