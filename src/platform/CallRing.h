#pragma once

#include <cstdint>
#include <functional>
#include <linux/openat2.h>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// Opens, reads and closes handed to the kernel together (io_uring): a run of them takes one system
// call instead of one each. Where each call costs more than the work it asks for (a virtual
// machine, a kernel that guards every call against the processor's flaws), that is most of a
// search of files already in memory. Used by one thread at a time.
class TCallRing {
    struct TKey {}; // only Make makes one

public:
    // How the ring hands its calls to the kernel and waits for their answers: the number of calls
    // taken, or -errno. Tests put a kernel that refuses in its place.
    using TEnter = std::function<int(int ring, unsigned toSubmit, unsigned minComplete)>;
    // The kernel's own (io_uring_enter).
    [[nodiscard]] static int EnterKernel(int ring, unsigned toSubmit, unsigned minComplete);

    explicit TCallRing(TKey, TEnter enter) : FEnter(std::move(enter)) {}
    // A ring that takes up to Capacity calls at once; null where the system offers none (an older
    // kernel, io_uring turned off, a sandbox that forbids it, a kernel that keeps refusing calls).
    [[nodiscard]] static std::unique_ptr<TCallRing> Make(TEnter enter = EnterKernel);
    ~TCallRing();
    TCallRing(const TCallRing&) = delete;
    TCallRing& operator=(const TCallRing&) = delete;

    // The most reads a cold search keeps in flight at once (TRingReads): on a disk that waits,
    // 64 in flight read the middle bytes of a tree in 0.8 of the time 32 take (bench/cold-depth).
    static constexpr std::size_t Capacity = 64;
    // Answers in a row that take or answer nothing (EAGAIN, EINTR, EBUSY: memory is short, a
    // signal came) before the ring stops asking, a short pause after each.
    static constexpr int Refusals = 4;
    // The same while waiting for the answers to calls taken, which come in the end: a signal or
    // two may interrupt the wait, and giving up there ends the program.
    static constexpr int WaitRefusals = 1000;

    // Each queues one call until Submit, and returns its place among the results. name and byte
    // must stay until Submit returns.
    // Open: only where the kernel knows the way to the file without the disk; -EAGAIN where
    // opening it would wait (that is left to the caller's own threads).
    std::size_t Open(int folderFd, const char* name, int flags);
    // onlyFromMemory: the byte is read only when it is in memory, else the result is -EAGAIN
    // (and the kernel starts reading ahead from the disk there, as for any read it cannot answer
    // at once); -EOPNOTSUPP where the file system cannot read that way (squashfs). thenClose: the file is closed once
    // the byte is read, whether it could be or not (the close comes next in the results).
    std::size_t ReadByte(int fd, std::uint8_t* byte, std::int64_t offset, bool onlyFromMemory, bool thenClose);
    std::size_t Close(int fd);
    [[nodiscard]] std::size_t Queued() const { return FResults.size(); }
    // True once a Submit gave up on a kernel that kept refusing: every run would wait for it in
    // vain, so its files are better looked at alone.
    [[nodiscard]] bool Refusing() const { return FRefusing; }

    // Hands what is queued to the kernel and waits until all of it is done. Each result is what
    // the call would have returned, or -errno; -ECANCELED for a call the kernel never took (a
    // close not taken leaves its file open), as when it refuses Refusals times in a row. The
    // queue is empty again afterwards. Ends the program when calls the kernel took are never
    // answered: it may still write into the callers' buffers.
    [[nodiscard]] std::span<const int> Submit();

private:
    std::size_t Queue(std::uint8_t opcode, int fd, std::uint64_t address, std::uint32_t length, std::uint64_t offset,
                      std::uint32_t flags, std::uint8_t linkFlags);
    void Reap();
    // Waits for the calls taken and not yet answered; false when even that fails.
    [[nodiscard]] bool WaitForTaken();

    TEnter FEnter;
    int FFd = -1;
    void* FRing = nullptr; // the submission and completion rings, mapped together
    std::size_t FRingBytes = 0;
    void* FEntries = nullptr; // the submission entries
    std::size_t FEntriesBytes = 0;
    // Into FRing.
    unsigned* FSqHead = nullptr;
    unsigned* FSqTail = nullptr;
    unsigned FSqMask = 0;
    unsigned* FSqArray = nullptr;
    unsigned* FCqHead = nullptr;
    unsigned* FCqTail = nullptr;
    unsigned FCqMask = 0;
    void* FCqes = nullptr;

    std::vector<open_how> FHows; // of the opens, by place
    std::vector<int> FResults;   // by place
    std::vector<int> FDone;      // the last Submit's results
    std::size_t FTaken = 0;      // calls the kernel took
    std::size_t FReaped = 0;     // answers read
    bool FRefusing = false;
};
