// The yardstick's walk with the look past the tags at every music file, so that the look's cost
// is timed beside `floor -k -a` (which reads the ends and the middle of every file) on one tree:
// the same folders, the same files (names ending in .mp3 or .flac, none hidden), each opened
// and locked as the search opens it, its size by fstatat, its key kept.
//
//   look_walk [-n] ROOT...   (bench/look-vs-floor builds it)
//     -n   open and lock only, no look: what the look adds is the difference
//
// Prints: matching <files> told <files> flagged <files>
#include "AudioLook.h"
#include "Fd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class TLookWalk {
public:
    explicit TLookWalk(bool look) : FLook(look) {}

    // Walks the folder open at folderFd, which it closes.
    void Walk(int folderFd)
    {
        DIR* folder = ::fdopendir(folderFd);
        if (!folder) {
            ::close(folderFd);
            return;
        }
        while (const dirent* entry = ::readdir(folder)) {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue; // hidden, or the folder itself and its parent
            struct stat status {};
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                if (::fstatat(::dirfd(folder), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                const int sub = ::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    Walk(sub);
            } else if (type == DT_REG && AudioKindOf(name) != TAudioKind::None &&
                       ::fstatat(::dirfd(folder), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
                Look(::dirfd(folder), name, status.st_size);
            }
        }
        ::closedir(folder);
    }

    // The counts; flagged: the files whose key an earlier file had.
    void Print()
    {
        std::sort(FKeys.begin(), FKeys.end());
        const auto distinct = std::unique(FKeys.begin(), FKeys.end()) - FKeys.begin();
        std::printf("matching %llu told %zu flagged %zu\n", FMatching, FKeys.size(),
                    FKeys.size() - static_cast<std::size_t>(distinct));
    }

private:
    void Look(int folderFd, const char* name, std::int64_t size)
    {
        ++FMatching;
        const TFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC));
        if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !FLook)
            return;
        const std::optional<TAudioLook> look = AudioLookOf(fd, AudioKindOf(name), size);
        if (!look)
            return;
        FKeys.push_back((static_cast<std::uint64_t>(look->Length) << 8 | look->MiddleByte) ^
                        look->StreamInfo.value_or(0));
    }

    const bool FLook;
    unsigned long long FMatching = 0;
    std::vector<std::uint64_t> FKeys; // of the files told
};

} // namespace

int main(int argc, char** argv)
{
    const bool openOnly = argc > 1 && std::string_view(argv[1]) == "-n";
    const int first = openOnly ? 2 : 1;
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [-n] ROOT...\n", argv[0]);
        return 2;
    }
    TLookWalk walk(!openOnly);
    for (int i = first; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        walk.Walk(fd);
    }
    walk.Print();
    return 0;
}
