/*
 * slowfs: a folder shown again through FUSE, each operation that would reach a disk made to wait
 * a fixed time first, as on a slow disk or a network share. Many operations wait at once, as
 * requests to a real device do. For benchmarks only; not part of Quillon.
 *
 *   slowfs ROOT MOUNTPOINT [FUSE options]     (the wait in microseconds: SLOWFS_DELAY_US, 500)
 *
 * Build: cc -O2 -o slowfs slowfs.c $(pkg-config --cflags --libs fuse3)
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int root_fd = -1;
static useconds_t delay_us = 500;

static void wait_like_a_disk(void)
{
    usleep(delay_us);
}

/* Paths come as "/a/b"; they are opened relative to the root. */
static const char *relative(const char *path)
{
    return path[1] ? path + 1 : ".";
}

static int slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    wait_like_a_disk();
    return fstatat(root_fd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int slow_opendir(const char *path, struct fuse_file_info *fi)
{
    int fd = openat(root_fd, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -errno;
    }
    fi->fh = (uint64_t)(uintptr_t)dir;
    return 0;
}

static int slow_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)path;
    (void)flags;
    DIR *dir = (DIR *)(uintptr_t)fi->fh;
    wait_like_a_disk();
    if (offset != telldir(dir))
        seekdir(dir, offset);
    for (struct dirent *e; (e = readdir(dir)) != NULL;) {
        struct stat st = {.st_ino = e->d_ino, .st_mode = (mode_t)DTTOIF(e->d_type)};
        if (fill(buf, e->d_name, &st, telldir(dir), 0))
            break;
    }
    return 0;
}

static int slow_releasedir(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    closedir((DIR *)(uintptr_t)fi->fh);
    return 0;
}

static int slow_open(const char *path, struct fuse_file_info *fi)
{
    wait_like_a_disk();
    int fd = openat(root_fd, relative(path), fi->flags & ~(O_CREAT | O_TRUNC));
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slow_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    wait_like_a_disk();
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int slow_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static void *slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    /* Every lookup and every read asks the file system: nothing is kept by the kernel. */
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    cfg->direct_io = 1;
    return NULL;
}

static const struct fuse_operations slow_operations = {
    .init = slow_init,
    .getattr = slow_getattr,
    .opendir = slow_opendir,
    .readdir = slow_readdir,
    .releasedir = slow_releasedir,
    .open = slow_open,
    .read = slow_read,
    .release = slow_release,
};

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s ROOT MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    root_fd = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (root_fd < 0) {
        perror(argv[1]);
        return 2;
    }
    if (getenv("SLOWFS_DELAY_US"))
        delay_us = (useconds_t)strtoul(getenv("SLOWFS_DELAY_US"), NULL, 10);
    argv[1] = argv[0];
    return fuse_main(argc - 1, argv + 1, &slow_operations, NULL);
}
