#pragma once
// What a file is, and the opens and renames the standard library lacks: an open that
// never blocks on a special file, renames that never replace.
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
// seen: the entry as the caller found it a moment ago (its type will do); one seen regular
// is opened without a look first. nullptr: looked at here.
int open_regular(int at, const char* name, bool follow, struct stat* st, const struct stat* seen = nullptr);

// fchmodat: with AT_SYMLINK_NOFOLLOW in one system call where the kernel has fchmodat2
// (the C library makes it five), else as the C library does it. A symbolic link is
// refused with EOPNOTSUPP. Returns 0, or -1 with errno.
int change_mode_at(int at, const char* name, mode_t mode, int flags);
// Where set (a test that stands for a kernel before 6.6), fchmodat2 answers ENOSYS.
extern bool fchmodat2_refused;

// Renames, never replacing an existing name. Returns 0, or -1 with errno (EEXIST when to exists).
int rename_no_replace(const char* from, const char* to);
// The same with each name relative to an open directory (AT_FDCWD: the current one).
int rename_no_replace_at(int from_at, const char* from, int to_at, const char* to);
