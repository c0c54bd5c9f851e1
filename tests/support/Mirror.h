#pragma once

#include <string>

// A folder shown again at another place by bindfs, a FUSE file system the kernel cannot tell as
// a bind mount: every file in it is one file under two names, on two devices. Unmounted again
// when it goes.
class TMirror {
public:
    // Mirrors the folder `source` at the empty folder `target`.
    TMirror(const std::string& source, const std::string& target);
    ~TMirror();
    TMirror(const TMirror&) = delete;
    TMirror& operator=(const TMirror&) = delete;

    // False where FUSE is refused (no /dev/fuse, no bindfs, a sandbox): the test skips.
    [[nodiscard]] bool Mounted() const { return FMounted; }

private:
    std::string FTarget;
    bool FMounted = false;
};

inline const char* const NoMirror = "bindfs cannot mount here (no FUSE, or no bindfs): the mirror was not tried";
