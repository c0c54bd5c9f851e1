// A FUSE file system that shows one folder as it is, read-only, except for its inode numbers: every
// lookup of a name hands out a new node id, which is the inode number the file then has, and the
// listings give none (4294967295), as FUSE file systems without inodes of their own do (fusefat,
// exfat-fuse, sshfs). Nothing is cached, so every path walked looks the names up again.
//
//     quillon_renumbering_fs FOLDER MOUNTPOINT [--unreadable]
//
// With --unreadable its files open, but reading them fails with EIO (a failing disk).
// Runs until it is unmounted or sent SIGTERM; prints "mounted" on a line of its own once the
// mount is in place, and ends with status 1 when it cannot mount.

#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr fuse_ino_t NoIno = 0xFFFFFFFF; // what the listings give for every entry

// One node stands for one lookup, not for one file, so several nodes can hold the same path at
// once.
struct TNode {
    std::string Path; // below the folder shown
    // References the kernel holds on this id; Forget drops the node when they reach zero.
    std::uint64_t Lookups = 0;
};

// Shared by all the handlers as the session's user data. Mutex guards Nodes and Next; Source and
// Unreadable are set before the session starts and only read afterwards.
struct TFs {
    int Source = -1;
    std::mutex Mutex;
    std::map<fuse_ino_t, TNode> Nodes;
    // Ids only count upwards, so a forgotten one is not given out again and cannot come to mean
    // another file.
    fuse_ino_t Next = FUSE_ROOT_ID + 1;
    bool Unreadable = false;
};

TFs& FsOf(fuse_req_t req)
{
    return *static_cast<TFs*>(fuse_req_userdata(req));
}

// Copies the path out under the lock, so the caller's file system calls run without it and a node
// erased meanwhile leaves no dangling reference. False when the id is not known.
bool PathOf(TFs& fs, fuse_ino_t ino, std::string& path)
{
    const std::lock_guard lock(fs.Mutex);
    const auto node = fs.Nodes.find(ino);
    if (node == fs.Nodes.end())
        return false;
    path = node->second.Path;
    return true;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    TFs& fs = FsOf(req);
    std::string path;
    if (!PathOf(fs, parent, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // Paths grow from the root's ".": a.mp3 looked up in Music becomes "./Music/a.mp3", which
    // resolves against Source.
    path += "/";
    path += name;
    // Zeroed, so both the entry and attribute timeouts are 0: the kernel must ask again on the
    // next walk, and that is what makes the numbers change.
    fuse_entry_param entry{};
    if (::fstatat(fs.Source, path.c_str(), &entry.attr, AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    {
        const std::lock_guard lock(fs.Mutex);
        // The first lookup of a name after the start gives 2, and a second lookup of the same name
        // gives 3. The node is stored before the reply, because the kernel may use the id as soon
        // as it has it.
        entry.ino = fs.Next++;
        fs.Nodes[entry.ino] = {path, 1};
    }
    entry.attr.st_ino = entry.ino;
    entry.generation = 1;
    // When the reply fails the kernel never took the reference, so no forget would come for this
    // node.
    if (fuse_reply_entry(req, &entry) != 0) {
        const std::lock_guard lock(fs.Mutex);
        fs.Nodes.erase(entry.ino);
    }
}

void Forget(TFs& fs, fuse_ino_t ino, std::uint64_t count)
{
    const std::lock_guard lock(fs.Mutex);
    const auto node = fs.Nodes.find(ino);
    if (node == fs.Nodes.end() || ino == FUSE_ROOT_ID)
        return;
    // Capped, so a count above what is held gives 0 instead of wrapping round: with 1 held and 3
    // forgotten, 1 is taken off.
    node->second.Lookups -= std::min(count, node->second.Lookups);
    if (node->second.Lookups == 0)
        fs.Nodes.erase(node);
}

void ForgetOne(fuse_req_t req, fuse_ino_t ino, std::uint64_t count)
{
    Forget(FsOf(req), ino, count);
    fuse_reply_none(req);
}

// The whole batch is one request and gets one closing call; fuse_reply_none sends nothing and
// frees the request.
void ForgetMany(fuse_req_t req, std::size_t count, fuse_forget_data* forgets)
{
    for (std::size_t i = 0; i < count; ++i)
        Forget(FsOf(req), forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    TFs& fs = FsOf(req);
    std::string path;
    struct stat st {};
    if (!PathOf(fs, ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (::fstatat(fs.Source, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    // Gives the id the lookup handed out, not the source's own inode number, so a file keeps one
    // number for as long as its node is used.
    st.st_ino = ino;
    fuse_reply_attr(req, &st, 0);
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    TFs& fs = FsOf(req);
    std::string path;
    if (!PathOf(fs, ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const int fd = ::openat(fs.Source, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!folder) {
        // Saved first, since close may overwrite errno. The descriptor is closed here only because
        // fdopendir did not take it over.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        fuse_reply_err(req, error);
        return;
    }
    // The open stream travels in fh to ReadDir and is closed by ReleaseDir.
    fi->fh = reinterpret_cast<std::uintptr_t>(folder);
    fuse_reply_open(req, fi);
}

// Fills one buffer of at most size bytes per call. The offset stored with each entry is the stream
// position after it, so the next call resumes there; an empty reply marks the end of the listing.
void ReadDir(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi)
{
    DIR* folder = reinterpret_cast<DIR*>(fi->fh);
    ::seekdir(folder, offset);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (;;) {
        const long before = ::telldir(folder);
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        struct stat st {};
        st.st_ino = NoIno;
        // Moves the directory entry's type to where a mode keeps it: DT_DIR is 4, and 4 << 12 is
        // 0040000, which is S_IFDIR.
        st.st_mode = static_cast<mode_t>(entry->d_type) << 12;
        const std::size_t needed =
            fuse_add_direntry(req, buffer.data() + used, size - used, entry->d_name, &st, ::telldir(folder));
        // An entry that does not fit is not written, though its size is returned. The stream steps
        // back before it, so it is not skipped.
        if (needed > size - used) {
            ::seekdir(folder, before);
            break;
        }
        used += needed;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void ReleaseDir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    fuse_reply_err(req, 0);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    TFs& fs = FsOf(req);
    std::string path;
    if (!PathOf(fs, ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // Refused at open, so no write handler is needed.
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }

    const int fd = ::openat(fs.Source, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fi->fh = static_cast<std::uint64_t>(fd);
    fuse_reply_open(req, fi);
}

void Read(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi)
{
    // Fails here and not in Open, so a caller gets a valid descriptor and meets the error at its
    // first read.
    if (FsOf(req).Unreadable) {
        fuse_reply_err(req, EIO);
        return;
    }
    std::vector<char> buffer(size);
    // pread leaves the descriptor's position alone, so reads may come in any order. At the end of
    // the file it gives 0, and the empty reply says so.
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer.data(), size, offset);
    if (n < 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(n));
}

void Release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    ::close(static_cast<int>(fi->fh));
    fuse_reply_err(req, 0);
}

void StatFs(fuse_req_t req, fuse_ino_t)
{
    struct statvfs st {};
    if (::fstatvfs(FsOf(req).Source, &st) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_statfs(req, &st);
}

} // namespace

int main(int argc, char** argv)
{
    // A fourth argument other than the exact option leaves this false and leads to the usage text
    // and status 2.
    const bool unreadable = argc == 4 && std::strcmp(argv[3], "--unreadable") == 0;
    if (argc != 3 && !unreadable) {
        std::fprintf(stderr, "usage: %s FOLDER MOUNTPOINT [--unreadable]\n", argv[0]);
        return 2;
    }
    TFs fs;
    fs.Unreadable = unreadable;
    fs.Source = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fs.Source < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // The root is not looked up by name, so its node must exist before the first request. "."
    // makes its path resolve to Source itself.
    fs.Nodes[FUSE_ROOT_ID] = {".", 1};

    fuse_lowlevel_ops ops{};
    ops.lookup = Lookup;
    ops.forget = ForgetOne;
    ops.forget_multi = ForgetMany;
    ops.getattr = GetAttr;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = StatFs;

    char program[] = "quillon_renumbering_fs";
    char* args[] = {program, nullptr};
    fuse_args fuseArgs = FUSE_ARGS_INIT(1, args);
    // Only the program name goes in as an argument; &fs is what FsOf gets back, so fs must outlive
    // the session.
    fuse_session* session = fuse_session_new(&fuseArgs, &ops, sizeof ops, &fs);
    if (!session)
        return 1;
    // Stays 1 unless the loop ends well, so a failed handler setup or mount needs no status of its
    // own.
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, argv[2]) == 0) {
            std::printf("mounted\n");
            // Into a pipe stdout is buffered in full; without the flush the parent would wait for
            // this line while the loop runs.
            std::fflush(stdout);
            status = fuse_session_loop(session) == 0 ? 0 : 1;
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    ::close(fs.Source);
    return status;
}
