#pragma once
// Files known by device and inode, whatever names lead to them: a table open-addressed by
// their numbers, 16 bytes a place and at most three in four of them taken, so that a look-up is
// a few probes and the memory is about what a list of them would take.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId& other) const = default;
};

struct FileSet {
    std::vector<FileId> places;   // a power of two of them; inode 0 marks a free one
    size_t count = 0;             // taken
    std::vector<FileId> of_inode_0;   // the few files a file system numbers 0, apart
};

inline FileId file_id(const struct stat& st) { return { st.st_dev, st.st_ino }; }

namespace file_set_detail {

inline size_t place_of(const FileId& id, size_t mask) {
    uint64_t mixed = uint64_t(id.inode) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.device) * 0xC2B2AE3D27D4EB4Full;
    mixed ^= mixed >> 29;
    return size_t(mixed) & mask;
}

// The place that holds id, or the free one where it would go.
inline size_t find_place(const FileSet& set, const FileId& id) {
    size_t mask = set.places.size() - 1;
    size_t at = place_of(id, mask);
    while (set.places[at].inode != 0 && !(set.places[at] == id)) at = (at + 1) & mask;
    return at;
}

}  // namespace file_set_detail

inline bool file_set_has(const FileSet& set, const FileId& id) {
    if (id.inode == 0) {
        for (const FileId& known : set.of_inode_0)
            if (known == id) return true;
        return false;
    }
    return !set.places.empty() && set.places[file_set_detail::find_place(set, id)] == id;
}

inline bool file_set_has(const FileSet& set, const struct stat& st) { return file_set_has(set, file_id(st)); }

inline void file_set_insert(FileSet* set, const FileId& id) {
    if (id.inode == 0) {
        if (!file_set_has(*set, id)) set->of_inode_0.push_back(id);
        return;
    }
    if ((set->count + 1) * 4 > set->places.size() * 3) {
        std::vector<FileId> old(std::max<size_t>(64, set->places.size() * 2), FileId{ 0, 0 });
        old.swap(set->places);
        for (const FileId& known : old)
            if (known.inode != 0) set->places[file_set_detail::find_place(*set, known)] = known;
    }
    FileId& place = set->places[file_set_detail::find_place(*set, id)];
    if (place.inode == 0) set->count++;
    place = id;
}

inline void file_set_clear(FileSet* set) { *set = FileSet(); }
