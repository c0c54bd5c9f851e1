#include "CallRing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

int Setup(unsigned entries, io_uring_params& params)
{
    return static_cast<int>(::syscall(__NR_io_uring_setup, entries, &params));
}

// An answer that took or answered nothing this time, and may not the next.
bool Refused(int answer)
{
    return answer == -EAGAIN || answer == -EINTR || answer == -EBUSY;
}

void PauseAfterRefusal()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Whether the kernel knows the three calls the ring is used for (it may know io_uring but not them).
bool KnowsTheCalls(int ring)
{
    constexpr unsigned Ops = 64;
    std::vector<unsigned char> buffer(sizeof(io_uring_probe) + Ops * sizeof(io_uring_probe_op));
    auto* probe = reinterpret_cast<io_uring_probe*>(buffer.data());
    if (::syscall(__NR_io_uring_register, ring, IORING_REGISTER_PROBE, probe, Ops) != 0)
        return false;
    const auto knows = [&](unsigned op) {
        return op <= probe->last_op && (probe->ops[op].flags & IO_URING_OP_SUPPORTED) != 0;
    };
    return knows(IORING_OP_OPENAT2) && knows(IORING_OP_READ) && knows(IORING_OP_CLOSE);
}

template <typename T> T* At(void* base, std::size_t offset)
{
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

unsigned LoadAcquire(const unsigned* place)
{
    return std::atomic_ref<const unsigned>(*place).load(std::memory_order_acquire);
}

void StoreRelease(unsigned* place, unsigned value)
{
    std::atomic_ref<unsigned>(*place).store(value, std::memory_order_release);
}

} // namespace

int TCallRing::EnterKernel(int ring, unsigned toSubmit, unsigned minComplete)
{
    const long answer = ::syscall(__NR_io_uring_enter, ring, toSubmit, minComplete, IORING_ENTER_GETEVENTS, nullptr, 0);
    return answer < 0 ? -errno : static_cast<int>(answer);
}

std::unique_ptr<TCallRing> TCallRing::Make(TEnter enter)
{
    io_uring_params params{};
    const int fd = Setup(Capacity, params);
    if (fd < 0)
        return nullptr;
    auto ring = std::make_unique<TCallRing>(TKey{}, std::move(enter));
    ring->FFd = fd;
    // Both rings in one mapping: every kernel that knows the calls below does so.
    if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0 || !KnowsTheCalls(fd))
        return nullptr;
    ring->FRingBytes = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                             params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
    void* rings =
        ::mmap(nullptr, ring->FRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
    if (rings == MAP_FAILED)
        return nullptr;
    ring->FRing = rings;
    ring->FEntriesBytes = params.sq_entries * sizeof(io_uring_sqe);
    void* entries =
        ::mmap(nullptr, ring->FEntriesBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
    if (entries == MAP_FAILED)
        return nullptr;
    ring->FEntries = entries;
    ring->FSqHead = At<unsigned>(rings, params.sq_off.head);
    ring->FSqTail = At<unsigned>(rings, params.sq_off.tail);
    ring->FSqMask = *At<unsigned>(rings, params.sq_off.ring_mask);
    ring->FSqArray = At<unsigned>(rings, params.sq_off.array);
    ring->FCqHead = At<unsigned>(rings, params.cq_off.head);
    ring->FCqTail = At<unsigned>(rings, params.cq_off.tail);
    ring->FCqMask = *At<unsigned>(rings, params.cq_off.ring_mask);
    ring->FCqes = At<io_uring_cqe>(rings, params.cq_off.cqes);
    ring->FHows.resize(Capacity);
    ring->FResults.reserve(Capacity);
    // Opening only what needs no disk came later than the calls themselves; a kernel that keeps
    // refusing calls refuses this one too.
    ring->Open(AT_FDCWD, "/", O_RDONLY | O_CLOEXEC);
    const int root = ring->Submit()[0];
    if (root < 0)
        return nullptr;
    ::close(root);
    return ring;
}

TCallRing::~TCallRing()
{
    if (FEntries)
        ::munmap(FEntries, FEntriesBytes);
    if (FRing)
        ::munmap(FRing, FRingBytes);
    if (FFd >= 0)
        ::close(FFd);
}

std::size_t TCallRing::Queue(std::uint8_t opcode, int fd, std::uint64_t address, std::uint32_t length,
                             std::uint64_t offset, std::uint32_t flags, std::uint8_t linkFlags)
{
    if (FResults.size() == Capacity)
        std::terminate(); // a caller queued more than it may: nothing safe is left to do
    const unsigned tail = *FSqTail;
    const unsigned index = tail & FSqMask;
    auto* entry = At<io_uring_sqe>(FEntries, index * sizeof(io_uring_sqe));
    std::memset(entry, 0, sizeof *entry);
    entry->opcode = opcode;
    entry->flags = linkFlags;
    entry->fd = fd;
    entry->addr = address;
    entry->len = length;
    entry->off = offset;
    entry->open_flags = flags; // shares its place with the flags of a read
    entry->user_data = FResults.size();
    FSqArray[index] = index;
    StoreRelease(FSqTail, tail + 1);
    FResults.push_back(-ECANCELED);
    return FResults.size() - 1;
}

std::size_t TCallRing::Open(int folderFd, const char* name, int flags)
{
    // Without RESOLVE_CACHED the kernel would hand an open that waits for the disk to threads of
    // its own, made for the purpose: dearer than the caller's.
    open_how& how = FHows[FResults.size()];
    how = {static_cast<std::uint64_t>(flags), 0, RESOLVE_CACHED};
    return Queue(IORING_OP_OPENAT2, folderFd, reinterpret_cast<std::uintptr_t>(name), sizeof how,
                 reinterpret_cast<std::uintptr_t>(&how), 0, 0);
}

std::size_t TCallRing::ReadByte(int fd, std::uint8_t* byte, std::int64_t offset, bool onlyFromMemory, bool thenClose)
{
    // A hard link: the close waits for the read, and is done even when the read fails.
    return Queue(IORING_OP_READ, fd, reinterpret_cast<std::uintptr_t>(byte), 1, static_cast<std::uint64_t>(offset),
                 onlyFromMemory ? RWF_NOWAIT : 0, thenClose ? IOSQE_IO_HARDLINK : 0);
}

std::size_t TCallRing::Close(int fd)
{
    return Queue(IORING_OP_CLOSE, fd, 0, 0, 0, 0, 0);
}

void TCallRing::Reap()
{
    unsigned head = *FCqHead;
    const unsigned tail = LoadAcquire(FCqTail);
    for (; head != tail; ++head) {
        const auto& answer = *At<io_uring_cqe>(FCqes, (head & FCqMask) * sizeof(io_uring_cqe));
        FResults[answer.user_data] = answer.res; // each call is answered once
        ++FReaped;
    }
    StoreRelease(FCqHead, head);
}

bool TCallRing::WaitForTaken()
{
    int refused = 0;
    while (FReaped < FTaken) {
        const std::size_t reaped = FReaped;
        const int answer = FEnter(FFd, 0, static_cast<unsigned>(FTaken - FReaped));
        if (answer < 0 && !Refused(answer))
            return false;
        Reap();
        if (FReaped > reaped)
            refused = 0;
        else if (++refused == WaitRefusals)
            return false;
        else
            PauseAfterRefusal();
    }
    return true;
}

std::span<const int> TCallRing::Submit()
{
    const std::size_t queued = FResults.size();
    FTaken = FReaped = 0;
    FRefusing = false;
    int refused = 0;
    while (FTaken < queued) {
        const auto left = static_cast<unsigned>(queued - FTaken);
        const int taken = FEnter(FFd, left, left);
        if (taken > 0) {
            FTaken += static_cast<std::size_t>(taken);
            refused = 0;
        } else if (taken == 0 || !Refused(taken) || ++refused == Refusals) {
            // The rest stays -ECANCELED and is taken back from the queue, never to be submitted:
            // left there, the next Submit would hand the kernel these stale calls first.
            StoreRelease(FSqTail, LoadAcquire(FSqHead));
            FRefusing = taken != 0 && Refused(taken);
            break;
        } else {
            PauseAfterRefusal();
        }
        Reap();
    }
    // The kernel writes into the callers' buffers until every call taken is answered.
    if (!WaitForTaken())
        std::terminate();
    FResults.swap(FDone);
    FResults.clear();
    return FDone;
}
