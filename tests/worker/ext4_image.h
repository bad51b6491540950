#pragma once
// A small ext4 file system of the test's own, made from a folder and mounted through a loop
// device, for what only a real file system shows: a change time in the past, the range of
// the dates it keeps. Mounting needs root; elsewhere the test is skipped with the reason.
#include <string>
#include <vector>

struct Ext4Image {
    std::string image;         // the image file
    std::string mount_point;   // "" while not mounted
};

// Makes an image of the folder from (its files, folders and hard links), applies the debugfs
// commands to it ("set_inode_field /t/a ctime 20200101000000") and mounts it at mount_point.
// Returns "" once mounted, else why it could not be.
std::string ext4_mount(const std::string& from, const std::vector<std::string>& debugfs_commands,
                       const std::string& mount_point, Ext4Image* made);
// Unmounts it and removes the image file.
void ext4_unmount(Ext4Image* made);
