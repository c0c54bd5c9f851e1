/*
 * depth.c - how a cold look at every file falls with the number of looks in flight.
 *
 * A yardstick, not part of Quillon. It lists a tree first (the walk of floor.c: dot names
 * skipped, links not followed, names ending in "." EXT), then, with -c, empties the page cache
 * (root only) and times one phase: every file opened, locked (-k), asked its size (fstat) and,
 * unless -n, read one byte at its middle, then closed, with DEPTH looks in flight:
 *
 *   threads (default)  DEPTH threads, each taking the next file and doing its calls in turn;
 *   ring (-r)          one thread and one io_uring with DEPTH files in flight: IORING_OP_OPENAT
 *                      and IORING_OP_READ, neither asked to stay in memory, so that the kernel
 *                      hands the ones that wait for the disk to its own workers; the lock and
 *                      fstat are plain calls (no ring does them), as is the close.
 *
 * Output, one line:  files <n> sum <sum of the bytes read> seconds <phase>
 *
 * Build:  cc -O2 -pthread -o depth depth.c
 * Use:    ./depth [-c] [-k] [-n] [-r] [-j DEPTH] [-e EXT] ROOT
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static const char* ext = "mp3";
static int lock_files, no_read;
static char** paths;
static size_t npaths, cap;
static atomic_size_t next_file;
static atomic_ullong byte_sum;

static void die(const char* what)
{
    perror(what);
    exit(2);
}

static int matches(const char* name)
{
    const char* dot = strrchr(name, '.');
    return dot && strcasecmp(dot + 1, ext) == 0;
}

static void add(const char* path)
{
    if (npaths == cap) {
        cap = cap ? cap * 2 : 4096;
        paths = realloc(paths, cap * sizeof *paths);
        if (!paths)
            die("realloc");
    }
    paths[npaths++] = strdup(path);
}

static void walk(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    struct dirent* entry;
    char path[4096];
    while ((entry = readdir(dir))) {
        if (entry->d_name[0] == '.')
            continue;
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            walk(path);
        else if (type == DT_REG && matches(entry->d_name))
            add(path);
    }
    closedir(dir);
}

/* What follows an open, the same in both ways: lock, size; the offset to read, or -1. */
static long long after_open(int fd)
{
    if (lock_files && flock(fd, LOCK_EX | LOCK_NB) != 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size == 0 || no_read)
        return -1;
    return st.st_size / 2;
}

static void* look_thread(void* unused)
{
    (void)unused;
    for (;;) {
        const size_t i = atomic_fetch_add(&next_file, 1);
        if (i >= npaths)
            return NULL;
        const int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const long long offset = after_open(fd);
        unsigned char byte;
        if (offset >= 0 && pread(fd, &byte, 1, offset) == 1)
            atomic_fetch_add(&byte_sum, byte);
        close(fd);
    }
}

static void look_by_threads(int depth)
{
    pthread_t* threads = calloc((size_t)depth, sizeof *threads);
    for (int i = 0; i < depth; ++i)
        if (pthread_create(&threads[i], NULL, look_thread, NULL) != 0)
            die("pthread_create");
    for (int i = 0; i < depth; ++i)
        pthread_join(threads[i], NULL);
    free(threads);
}

/* The ring: the least of io_uring this needs, by its system calls. */
struct ring {
    int fd;
    unsigned *sq_tail, sq_mask, *sq_array, *cq_head, *cq_tail, cq_mask;
    struct io_uring_sqe* sqes;
    struct io_uring_cqe* cqes;
    unsigned queued;
};

static void ring_setup(struct ring* r, unsigned entries)
{
    struct io_uring_params p;
    memset(&p, 0, sizeof p);
    r->fd = (int)syscall(__NR_io_uring_setup, entries, &p);
    if (r->fd < 0)
        die("io_uring_setup");
    size_t sq_bytes = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    size_t cq_bytes = p.cq_off.cqes + p.cq_entries * sizeof(struct io_uring_cqe);
    size_t bytes = sq_bytes > cq_bytes ? sq_bytes : cq_bytes;
    char* rings = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, r->fd, IORING_OFF_SQ_RING);
    r->sqes = mmap(NULL, p.sq_entries * sizeof(struct io_uring_sqe), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_POPULATE, r->fd, IORING_OFF_SQES);
    if (rings == MAP_FAILED || r->sqes == MAP_FAILED)
        die("mmap");
    r->sq_tail = (unsigned*)(rings + p.sq_off.tail);
    r->sq_mask = *(unsigned*)(rings + p.sq_off.ring_mask);
    r->sq_array = (unsigned*)(rings + p.sq_off.array);
    r->cq_head = (unsigned*)(rings + p.cq_off.head);
    r->cq_tail = (unsigned*)(rings + p.cq_off.tail);
    r->cq_mask = *(unsigned*)(rings + p.cq_off.ring_mask);
    r->cqes = (struct io_uring_cqe*)(rings + p.cq_off.cqes);
}

static struct io_uring_sqe* ring_entry(struct ring* r, uint64_t slot)
{
    const unsigned tail = *r->sq_tail;
    struct io_uring_sqe* e = &r->sqes[tail & r->sq_mask];
    memset(e, 0, sizeof *e);
    e->user_data = slot;
    r->sq_array[tail & r->sq_mask] = tail & r->sq_mask;
    __atomic_store_n(r->sq_tail, tail + 1, __ATOMIC_RELEASE);
    ++r->queued;
    return e;
}

struct slot {
    size_t file;
    int fd; /* -1 while its open is in flight */
    unsigned char byte;
};

static int ring_open(struct ring* r, struct slot* s, uint64_t index)
{
    const size_t i = next_file++;
    if (i >= npaths)
        return 0;
    s->file = i;
    s->fd = -1;
    struct io_uring_sqe* e = ring_entry(r, index);
    e->opcode = IORING_OP_OPENAT;
    e->fd = AT_FDCWD;
    e->addr = (uintptr_t)paths[i];
    e->open_flags = O_RDONLY | O_CLOEXEC;
    return 1;
}

static void look_by_ring(int depth)
{
    struct ring r;
    ring_setup(&r, (unsigned)depth);
    struct slot* slots = calloc((size_t)depth, sizeof *slots);
    int in_flight = 0;
    for (int i = 0; i < depth; ++i)
        in_flight += ring_open(&r, &slots[i], (uint64_t)i);
    while (in_flight > 0) {
        if (syscall(__NR_io_uring_enter, r.fd, r.queued, 1, IORING_ENTER_GETEVENTS, NULL, 0) < 0 && errno != EINTR)
            die("io_uring_enter");
        r.queued = 0;
        unsigned head = *r.cq_head;
        const unsigned tail = __atomic_load_n(r.cq_tail, __ATOMIC_ACQUIRE);
        for (; head != tail; ++head) {
            const struct io_uring_cqe* answer = &r.cqes[head & r.cq_mask];
            const uint64_t index = answer->user_data;
            struct slot* s = &slots[index];
            int done = 1;
            if (s->fd < 0 && answer->res >= 0) {
                s->fd = answer->res;
                const long long offset = after_open(s->fd);
                if (offset >= 0) {
                    struct io_uring_sqe* e = ring_entry(&r, index);
                    e->opcode = IORING_OP_READ;
                    e->fd = s->fd;
                    e->addr = (uintptr_t)&s->byte;
                    e->len = 1;
                    e->off = (uint64_t)offset;
                    done = 0;
                }
            } else if (s->fd >= 0 && answer->res == 1) {
                byte_sum += s->byte;
            }
            if (done) {
                if (s->fd >= 0)
                    close(s->fd);
                in_flight += ring_open(&r, s, index) - 1;
            }
        }
        __atomic_store_n(r.cq_head, head, __ATOMIC_RELEASE);
    }
    free(slots);
}

static void empty_page_cache(void)
{
    sync();
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0 || write(fd, "3", 1) != 1)
        die("emptying the page cache (root only)");
    close(fd);
}

int main(int argc, char** argv)
{
    int cold = 0, ring = 0, depth = 1, opt;
    while ((opt = getopt(argc, argv, "cknrj:e:")) != -1) {
        switch (opt) {
        case 'c': cold = 1; break;
        case 'k': lock_files = 1; break;
        case 'n': no_read = 1; break;
        case 'r': ring = 1; break;
        case 'j': depth = atoi(optarg); break;
        case 'e': ext = optarg; break;
        default: goto usage;
        }
    }
    if (optind + 1 != argc || depth < 1)
        goto usage;
    walk(argv[optind]);
    if (cold)
        empty_page_cache();
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (ring)
        look_by_ring(depth);
    else
        look_by_threads(depth);
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("files %zu sum %llu seconds %.3f\n", npaths, (unsigned long long)byte_sum,
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
usage:
    fprintf(stderr, "usage: %s [-c] [-k] [-n] [-r] [-j DEPTH] [-e EXT] ROOT\n", argv[0]);
    return 2;
}
