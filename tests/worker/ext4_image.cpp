/*
 * Builds an ext4 image from a folder with mke2fs, edits it with debugfs and mounts it through a
 * loop device, each step a shell command judged by its exit status. The Ext4Image records how far
 * this got, and ext4_unmount undoes just that much. It can therefore be called after a failed
 * mount too.
 */
#include "tests/worker/ext4_image.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The paths are the tests' own mkdtemp names, which hold no quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::string ext4_mount(const std::string& from, const std::vector<std::string>& debugfs_commands,
                       const std::string& mount_point, Ext4Image* made) {
    made->mount_point.clear();
    if (geteuid() != 0) return "mounting an ext4 image needs root";
    if (!runs("command -v mke2fs") || !runs("command -v debugfs")) return "mke2fs and debugfs (e2fsprogs) are not installed";
    // Recorded before the image is made, so that ext4_unmount also removes one left by a later
    // step that failed.
    made->image = mount_point + ".img";
    if (!runs("mke2fs -q -F -t ext4 -d " + quoted(from) + " " + quoted(made->image) + " 8M"))
        return "mke2fs could not make an image";
    std::string script = made->image + ".debugfs";
    {
        // The block closes the stream, which writes out its buffer before debugfs reads the
        // script.
        std::ofstream commands(script);
        for (const std::string& command : debugfs_commands) commands << command << "\n";
    }
    bool applied = runs("debugfs -w -f " + quoted(script) + " " + quoted(made->image));
    unlink(script.c_str());
    if (!applied) return "debugfs could not change the image";
    if (!runs("mkdir -p " + quoted(mount_point)) || !runs("mount -o loop " + quoted(made->image) + " " + quoted(mount_point)))
        return "no loop device could be mounted here";
    made->mount_point = mount_point;
    return "";
}

void ext4_unmount(Ext4Image* made) {
    // MNT_DETACH takes the mount out of the tree at once even if something still has a file open
    // there.
    if (!made->mount_point.empty()) umount2(made->mount_point.c_str(), MNT_DETACH);
    made->mount_point.clear();
    if (!made->image.empty()) unlink(made->image.c_str());
    made->image.clear();
}
