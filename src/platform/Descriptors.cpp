#include "Descriptors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto PatienceForDescriptors = std::chrono::seconds(10);
// What reading one file holds at most: the folder it is found through, and the file.
constexpr std::size_t DescriptorsOfARead = 2;
// Descriptors above this are not counted as taken: at such limits the budget is at its largest.
constexpr unsigned CountedDescriptors = 1024;

unsigned Clamp(unsigned value, unsigned low, unsigned high)
{
    return std::max(low, std::min(value, high));
}

bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// The descriptors kept aside for brief opens, one process's: each is open on the root folder,
// closed to make room for such an open when none is free, and made again, before any other
// open, as soon as one is free again.
class TKeptAside {
public:
    static TKeptAside& Process()
    {
        static TKeptAside kept;
        return kept;
    }

    void Keep()
    {
        const std::lock_guard lock(FMutex);
        FWanted = DescriptorsOfARead;
        Refill();
    }

    // Makes again those lent; no more than a look at a counter while none is.
    void TakeBack()
    {
        if (FMissing.load(std::memory_order_relaxed) == 0)
            return;
        const int error = errno;
        const std::lock_guard lock(FMutex);
        Refill();
        errno = error;
    }

    // Opens in the place of one kept aside; false when none is left.
    bool OpenInstead(const std::function<int()>& open, int& fd)
    {
        const std::lock_guard lock(FMutex);
        if (FHeld.empty())
            return false;
        ::close(FHeld.back());
        FHeld.pop_back();
        FMissing = FWanted - FHeld.size();
        fd = open();
        return true;
    }

private:
    void Refill() // under the lock
    {
        while (FHeld.size() < FWanted) {
            const int fd = ::open("/", O_PATH | O_CLOEXEC);
            if (fd < 0)
                break;
            FHeld.push_back(fd);
        }
        FMissing = FWanted - FHeld.size();
    }

    std::mutex FMutex;
    std::vector<int> FHeld;
    std::size_t FWanted = 0;
    std::atomic<std::size_t> FMissing = 0;
};

// How many descriptors below the limit are open.
unsigned DescriptorsTaken(unsigned limit)
{
    unsigned taken = 0;
    for (int fd = 0; fd < static_cast<int>(std::min(limit, CountedDescriptors)); ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            ++taken;
    }
    return taken;
}

// Calls open until it gives a descriptor or fails for another reason than running out, until the
// patience is spent; each time it runs out, instead (when given) is tried before pausing.
int OpenRetrying(const std::function<int()>& open, const std::function<bool(int&)>& instead)
{
    TKeptAside& kept = TKeptAside::Process();
    const auto giveUp = std::chrono::steady_clock::now() + PatienceForDescriptors;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        kept.TakeBack(); // a descriptor given back goes aside before any other open takes it
        int fd = open();
        if (fd >= 0 || !OutOfDescriptors(errno))
            return fd;
        if (instead && instead(fd) && (fd >= 0 || !OutOfDescriptors(errno)))
            return fd;
        if (std::chrono::steady_clock::now() > giveUp)
            return fd;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace

TDescriptorBudget BudgetFor(unsigned unused)
{
    // The settings file, the window system's later connections: a quarter, at most 64.
    const unsigned available = unused - std::min(unused / 4, 64U);
    TDescriptorBudget budget;
    budget.Readers = Clamp(available / 4, 1, 15);
    budget.OpenFolders = Clamp(available / 8, 1, 32);
    budget.FolderReaders = available >= 256 ? 4 : 0;
    const unsigned readingAhead = budget.FolderReaders > 0 ? budget.FolderReaders + 1 : 0;
    const unsigned used = 2 * budget.Readers + budget.OpenFolders + 2 + readingAhead; // +2: a listing and the root
    budget.FoldersAhead = Clamp(available > used ? available - used : 0, 1, 64);
    // At most 15 readers with 17 each, beside the 128 above at their largest.
    budget.OpenTogether = available >= 512;
    return budget;
}

TDescriptorBudget DescriptorBudget()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    TKeptAside::Process().Keep();
    const auto descriptors = static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1U << 20));
    const unsigned taken = DescriptorsTaken(descriptors);
    return BudgetFor(descriptors > taken ? descriptors - taken : 0);
}

int OpenWaitingForDescriptors(const std::function<int()>& open)
{
    return OpenRetrying(open, {});
}

int OpenBriefly(const std::function<int()>& open)
{
    return OpenRetrying(open, [&](int& fd) { return TKeptAside::Process().OpenInstead(open, fd); });
}
