#pragma once
// Where copies land: a directory with what the job learnt of it as it opened it, and the
// files the job has written, which it never replaces.
#include <set>
#include <string>
#include <sys/stat.h>

// The directory a copy is written into. Only the functions below make one, each where it
// opens the directory, so what the record says was learnt there and nowhere else.
class CopyPlace {
public:
    int dir = -1;               // open; AT_FDCWD for paths as typed; -1: could not be had, what it would hold is passed over
    std::string path;           // as shown
    bool made = false;          // made by this job: nothing is in it to replace
    bool jobs_own = false;      // moved here whole by this job: all it holds is the job's own
    bool follows = false;       // a name in it stands for a path the user typed: a link there is followed
    std::set<std::string> made_subdirs;   // the directories this job made in it, before they are entered

private:
    CopyPlace() = default;
    friend CopyPlace copy_place_typed();
    friend CopyPlace copy_place_open(const std::string& path, bool follows);
    friend CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path);
    friend CopyPlace copy_place_enter(const CopyPlace& in, const std::string& name, const std::string& path);
};

// The current directory, where each copy's name is a path as the user typed it.
CopyPlace copy_place_typed();
// The directory the user named at path, opened once for a whole job (a link in the path is
// followed, as typed); follows: a link at a copy's name in it is followed too. Its dir is
// -1 with errno when it can't be opened.
CopyPlace copy_place_open(const std::string& path, bool follows);
// Makes directory name in the place in (path: as shown), or takes the one there, and opens
// it; one made here is noted in in's made_subdirs. Its dir is -1 when it can't be had
// (reported).
CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path);
// Opens directory name of the place in, made or taken before: made by this job when in
// says so, the job's own when in is. Its dir is -1 when it can't be opened.
CopyPlace copy_place_enter(const CopyPlace& in, const std::string& name, const std::string& path);
// Closes the directory a place holds open.
void copy_place_close(CopyPlace* place);

// A new job's record of what it has written.
void copy_written_clear();
void copy_note_written(const struct stat& st);
// The file named name in the directory open as at, as it is now.
void copy_note_written_at(int at, const std::string& name);
bool copy_written_by_job(const struct stat& st);
