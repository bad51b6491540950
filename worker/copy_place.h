#pragma once
// Where copies land: a directory with what the job learnt of it as it opened it, and the
// files the job has written, which it never replaces.
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "worker/dir_chain.h"
#include "worker/file_set.h"

// What a place knows of the names in it.
enum PlaceNames {
    PLACE_NAMES_UNREAD,   // a name may be taken: each target is looked at before it is written
    PLACE_NAMES_READ,     // read as it was opened: the job gives it only names they did not
                          // hold and no other of its items writes, so each is free
};

// The directory a copy is written into. Only the functions below make one, each where it
// opens the directory, so what the record says was learnt there and nowhere else.
class CopyPlace {
public:
    int dir = -1;               // open; AT_FDCWD for paths as typed; -1: could not be had, what it would hold is passed over
    std::string path;           // as shown
    bool made = false;          // made by this job: nothing is in it to replace
    int names = PLACE_NAMES_UNREAD;   // PlaceNames: what it knows of the names in it
    bool jobs_own = false;      // moved here whole by this job: all it holds is the job's own
    std::set<std::string> made_subdirs;   // the directories this job made in it, before they are entered

private:
    CopyPlace() = default;
    friend CopyPlace copy_place_typed();
    friend CopyPlace copy_place_open(const std::string& path);
    friend CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path, mode_t mode);
    friend CopyPlace copy_place_enter(const CopyPlace& in, const std::string& name, const std::string& path);
    friend CopyPlace copy_place_read_names(const CopyPlace& in, size_t most, std::unordered_set<std::string>* names);
};

// The current directory, where each copy's name is a path as the user typed it.
CopyPlace copy_place_typed();
// The directory the user named at path, opened once for a whole job (a link in the path is
// followed, as typed). Its dir is -1 with errno when it can't be opened.
CopyPlace copy_place_open(const std::string& path);
// Makes directory name in the place in (path: as shown) with mode, or takes the one there,
// and opens it, never through a symbolic link; one made here is noted in in's made_subdirs
// and as the job's own. Its dir is -1 when it can't be had (reported).
CopyPlace copy_place_make(CopyPlace* in, const std::string& name, const std::string& path, mode_t mode);
// Opens directory name of the place in, made or taken before: made by this job when in
// says so, the job's own when in is. Its dir is -1 when it can't be opened.
CopyPlace copy_place_enter(const CopyPlace& in, const std::string& name, const std::string& path);
// The place in with its names read into *names (PLACE_NAMES_READ), holding in's directory,
// which stays in's to close: only where the directory tells names apart byte for byte, so
// that a name its list does not hold is free, and holds fewer than most. Its dir is -1
// (names empty) where they can't all be had.
CopyPlace copy_place_read_names(const CopyPlace& in, size_t most, std::unordered_set<std::string>* names);
// Tests' seams: where names_exact_refused is set, no directory is taken to tell names apart
// byte for byte (as one whose names fold case); copy_names_read_hook is called once a
// place's names are read (another process taking one of them then).
extern bool names_exact_refused;
extern void (*copy_names_read_hook)(const CopyPlace& place);
// Closes the directory a place holds open.
void copy_place_close(CopyPlace* place);

struct Batches;

constexpr size_t COPY_BATCH = 16;   // files of one directory copied one after the other on a thread

// The place at hand as a job's threads have it, kept in *kept: a copy of it with a descriptor
// of the threads' own, closed with the last batch that needs it, had again only where the
// place is another than the one kept, as the files of one directory come one after another.
// nullptr where no descriptor is left. What it gives is what a batch of names goes with.
const std::shared_ptr<void>& copy_place_for_threads(Batches* batches, const CopyPlace& place, std::shared_ptr<void>* kept);
// The place a batch's names go to, from what they came with.
inline const CopyPlace& copy_place_given(const void* with) { return *static_cast<const CopyPlace*>(with); }

// Places one inside the other from a top down, as a walk goes down and back up. Only the
// deepest is at hand: few of the directories above it stay open (worker/dir_chain.h), each
// opened again from below, and checked, on the way back up.
struct PlaceChain {
    DirChain chain;                  // the directories of the places that could be had, the top first
    std::vector<CopyPlace> places;   // the top first; the dir of any but the deepest is -1
};

// Adds place below the deepest; the chain takes its directory.
void place_chain_push(PlaceChain* chain, const CopyPlace& place);
// The place at hand.
CopyPlace& place_chain_deepest(PlaceChain* chain);
// Leaves the deepest place for the one above it. Returns 0, or -1 when that one is no longer
// where the chain left it (moved meanwhile, reported): it, and the places above it that
// were closed, are then passed over (dir -1).
int place_chain_pop(PlaceChain* chain);
void place_chain_clear(PlaceChain* chain);

// A new job's record of its own: what it has written or made, and its target directory.
// It never replaces them, and a walk of its sources leaves them out. walked: a walk of the
// job's sources could meet the files it writes (its target and a tree it walks lie one
// inside the other), so that every file is kept; else a file is kept only where a second
// source of its name could come to it (see copy_note_file_written), at 16 bytes a file, and
// none where names_apart: no two sources of the job go to one name.
void copy_written_clear(bool walked = true, bool names_apart = false);
void copy_note_written(const struct stat& st);
// The file named name in the directory open as at, as it is now.
void copy_note_written_at(int at, const std::string& name);
// A file the job wrote in place: kept where the job was begun as walked, and where the place
// is neither made by the job nor its own; in those two, the place already tells a second
// source of the name that the name is the job's (what it holds asks no question, or is
// refused).
void copy_note_file_written(const CopyPlace& place, const struct stat& st);
void copy_note_file_written_at(const CopyPlace& place, const std::string& name);
bool copy_written_by_job(const struct stat& st);
// The files and directories the record holds.
size_t copy_written_count();
