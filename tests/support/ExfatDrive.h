#pragma once

#include <string>

// A small exFAT file system in an image file, mounted at an empty folder through exfat-fuse (on a
// loop device), as a USB stick is: it takes neither RENAME_NOREPLACE nor hard links. Unmounted
// again, and its loop device let go, when it goes.
class TExfatDrive {
public:
    // Makes the image `image` and mounts it at the folder `at`.
    TExfatDrive(const std::string& image, const std::string& at);
    ~TExfatDrive();
    TExfatDrive(const TExfatDrive&) = delete;
    TExfatDrive& operator=(const TExfatDrive&) = delete;

    // False where it cannot be had (no mkfs.exfat or exfat-fuse, no loop device, no FUSE, not root).
    [[nodiscard]] bool Mounted() const { return FMounted; }

private:
    std::string FAt;
    int FLoop = -1;
    bool FMounted = false;
};

inline const char* const NoExfat =
    "exFAT through FUSE cannot be mounted here (no exfat-fuse, loop device or FUSE): it was not tried";
