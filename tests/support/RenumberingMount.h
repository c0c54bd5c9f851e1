#pragma once

#include <string>
#include <sys/types.h>

// A folder seen through the FUSE file system of RenumberingFs.cpp, mounted in a fresh temporary
// folder for as long as this lives: every lookup of a name there gives the file another inode
// number. Unmounted, and the folder removed, when it goes.
class TRenumberingMount {
public:
    // unreadable: its files open, but reading them fails (EIO), as on a failing disk.
    explicit TRenumberingMount(const std::string& folder, bool unreadable = false);
    ~TRenumberingMount();
    TRenumberingMount(const TRenumberingMount&) = delete;
    TRenumberingMount& operator=(const TRenumberingMount&) = delete;

    // Whether the mount is in place; when not, why (no /dev/fuse, mounting refused), for a skip.
    [[nodiscard]] bool Mounted() const { return FWhyNot.empty(); }
    [[nodiscard]] const std::string& WhyNot() const { return FWhyNot; }
    // The mount point, ending in "/".
    [[nodiscard]] const std::string& Root() const { return FRoot; }

private:
    std::string FRoot;
    std::string FWhyNot;
    pid_t FServer = -1;
};

// Asks the kernel to forget the files and folders it does not hold (echo 2 > drop_caches); false
// where it may not.
bool ForgetUnheldNodes();
