#include "worker/operands.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "worker/files.h"
#include "worker/paths.h"
#include "worker/report.h"
#include "worker/wildcards.h"

namespace {

// A directory matched is one also through a symbolic link for MATCH_DIRS; for MATCH_FILES a
// link matched by a wildcard is taken as itself, a file, wherever it leads.
bool kind_fits(const Found& item, int kind) {
    if (kind == MATCH_ANY) return true;
    bool is_dir = S_ISDIR(item.st.st_mode);
    struct stat followed;
    if (S_ISLNK(item.st.st_mode) && kind == MATCH_DIRS)
        is_dir = fstatat(item.at, item.name.c_str(), &followed, 0) == 0 && S_ISDIR(followed.st_mode);
    return (kind == MATCH_DIRS) == is_dir;
}

}  // namespace

int operand_open(OperandWalk* ow, const std::string& operand, int kind, bool recursive) {
    std::string dir;
    split_path(operand, &dir, &ow->pattern);
    ow->kind = kind;
    ow->literal = !has_wildcards(ow->pattern);
    ow->name = ow->literal ? wildcard_literal(ow->pattern) : "";
    // a name written with backslashes is shown and reached as it is
    ow->operand = literal_path(operand);
    ow->recursive = recursive;
    ow->walking = !ow->literal || (recursive && !ow->pattern.empty());
    ow->done = false;
    ow->found = 0;
    ow->found_ahead = false;
    ow->entered.clear();
    if (!ow->walking) {
        if (lstat(ow->operand.c_str(), &ow->named) == 0) return 0;
        report_failed(ow->operand, reason_text(errno));
        ow->done = true;
        return -1;
    }
    int fd = open_named_directory(dir);
    if (fd < 0) {
        report_failed(dir.empty() ? "." : dir, reason_text(errno));
        ow->done = true;
        return -1;
    }
    // only the names that match are looked up
    if (walk_start(&ow->walk, fd, dir, WALK_COUNTED | ow->walk_flags | (recursive ? WALK_RECURSIVE : 0)) == 0) {
        ow->walk.left_out = ow->left_out;
        ow->walk.moved_reason = ow->moved_reason;
        return 0;
    }
    ow->done = true;
    return -1;
}

bool operand_walks_in(const OperandWalk* ow, const struct stat& dir) {
    const ChainLink& top = ow->walk.chain.links[0];
    return dir.st_dev == top.device && dir.st_ino == top.inode;
}

int operand_recheck(const OperandWalk* ow) {
    if (!ow->walking || ow->walk.levels.empty()) return 0;
    std::string dir, last;
    split_path(ow->operand, &dir, &last);
    struct stat st;
    if (stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && operand_walks_in(ow, st)) return 0;
    return -1;
}

int operand_next(OperandWalk* ow, Found* found) {
    if (ow->done) return -1;
    if (!ow->walking) {
        ow->done = true;
        *found = { AT_FDCWD, ow->operand, ow->operand, ow->named, 0, ow->pattern, false, true };
        return 0;
    }
    for (int step; (step = walk_next(&ow->walk)) != WALK_END;) {
        Found& item = ow->walk.item;
        if (step == WALK_ENTER) ow->entered.push_back(item.st);
        if (step == WALK_LEAVE && !ow->entered.empty()) ow->entered.pop_back();
        if (step != WALK_ENTRY) continue;
        bool matched = ow->literal ? item.name == ow->name : wildcard_match(ow->pattern, item.name);
        if (!matched) continue;
        if (!ow->literal && !kind_fits(item, ow->kind)) {
            if (ow->matched_dir_refusal && !ow->recursive && ow->kind == MATCH_FILES && !ow->found_ahead) {
                ow->found++;
                report_failed(item.path, ow->matched_dir_refusal);
            }
            continue;
        }
        // a name the job looks at itself on its thread comes with only its type; a link that a
        // pattern's rest found ahead gives is looked at whole
        bool look = ow->found_ahead ? S_ISLNK(item.st.st_mode) : !ow->types_only || ow->left_out;
        if (look && walk_look(&ow->walk) != 0) continue;
        if (ow->left_out && ow->left_out(item.st)) continue;
        ow->found++;
        item.pattern = ow->pattern;
        item.in_walk = ow->recursive;
        *found = item;
        return 0;
    }
    ow->done = true;
    if (ow->found == 0 && ow->walk.problems == 0) report_failed(ow->operand, "no such file");
    return -1;
}

int found_look(const Found& found, struct stat* st) {
    if (found.looked) return *st = found.st, 0;
    if (fstatat(found.at, found.name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOENT) report_failed(found.path, reason_text(errno));
    return -1;
}

int operand_find_ahead(OperandWalk* ow) {
    if (!ow->walking || ow->literal || ow->recursive || ow->done || ow->kind != MATCH_FILES) return -1;
    if (ow->walk.levels.size() != 1 || !ow->walk.levels[0].listed) return -1;
    const WalkLevel& level = ow->walk.levels[0];
    size_t dirs = 0;
    for (size_t i = level.next_name; i < level.names.size(); i++) {
        // the walk looks up each name of a type the directory does not tell, and says why one fails
        unsigned char type = walk_name_type(level.names, i);
        if (type == DT_UNKNOWN) return -1;
        dirs += type == DT_DIR && wildcard_match(ow->pattern, walk_name(level.names, i));
    }
    for (size_t i = level.next_name; dirs > 0 && ow->matched_dir_refusal && i < level.names.size(); i++) {
        const char* name = walk_name(level.names, i);
        if (walk_name_type(level.names, i) != DT_DIR || !wildcard_match(ow->pattern, name)) continue;
        ow->found++;
        report_failed(join_path(level.path, name), ow->matched_dir_refusal);
    }
    ow->found_ahead = true;
    return 0;
}

void operand_close(OperandWalk* ow) {
    if (ow->walking) walk_end(&ow->walk);
    ow->done = true;
}

int found_open(const Found& file, struct stat* st) {
    return open_regular(file.at, file.name.c_str(), !file.in_walk, st, &file.st);
}

std::string found_reason(const Found& file, int err) {
    // the operand was looked at as itself a moment ago: a link that leads nowhere dangles
    if (file.named && err == ENOENT && S_ISLNK(file.st.st_mode)) return "dangling symbolic link";
    return err == EINVAL ? "not a regular file" : reason_text(err);
}

void found_refuse(const Found& file, int err) {
    if (file.in_walk && err == ELOOP) return report_problem(file.path, "symbolic link, skipped");
    if (file.in_walk && err == EINVAL) return report_problem(file.path, "not a regular file, skipped");
    report_failed(file.path, found_reason(file, err));
}
