#pragma once
// Files known by device and inode, whatever names lead to them.
#include <cstddef>
#include <functional>
#include <sys/stat.h>
#include <unordered_set>

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId& other) const = default;
};

struct FileIdHash {
    size_t operator()(const FileId& id) const { return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device); }
};

using FileSet = std::unordered_set<FileId, FileIdHash>;

inline FileId file_id(const struct stat& st) { return { st.st_dev, st.st_ino }; }
inline bool file_set_has(const FileSet& set, const struct stat& st) { return set.count(file_id(st)) > 0; }
