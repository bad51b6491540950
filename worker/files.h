#pragma once
// What a file is, and the opens and renames the standard library lacks: an open that
// never blocks on a special file, renames that never replace.
#include <string>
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

// Opens what a name relative to at leads to, a symbolic link followed, to look at it and
// change its mode and times only (O_PATH, so a file the user may change but not read is
// opened too). Returns the descriptor with *st, or -1 with errno.
int open_followed(int at, const char* name, struct stat* st);
// The name of the file open as fd through /proc ("/proc/self/fd/N"), by which a descriptor
// of O_PATH has its mode and times changed, as the C library itself changes a link's mode
// where the kernel lacks fchmodat2.
std::string descriptor_name(int fd);

// Gives the file open as fd (an unnamed one too, or one open as O_PATH) the name in the
// directory open as dir: directly where the system lets us, else through its entry in
// /proc. Returns 0, or -1 with errno (EEXIST where the name is taken).
int link_open_file(int fd, int dir, const char* name);

// Renames, never replacing an existing name. Returns 0, or -1 with errno (EEXIST when to exists).
int rename_no_replace(const char* from, const char* to);
// The same with each name relative to an open directory (AT_FDCWD: the current one).
int rename_no_replace_at(int from_at, const char* from, int to_at, const char* to);
