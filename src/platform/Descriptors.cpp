#include "Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr auto PatienceForDescriptors = std::chrono::seconds(10);

unsigned Clamp(unsigned value, unsigned low, unsigned high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

TDescriptorBudget BudgetFor(unsigned limit)
{
    // Standard streams, the settings file, the window system's connections: a quarter, at most 64.
    const unsigned available = limit - std::min(limit / 4, 64U);
    TDescriptorBudget budget;
    budget.Readers = Clamp(available / 4, 1, 15);
    budget.OpenFolders = Clamp(available / 8, 2, 32);
    const unsigned used = 2 * budget.Readers + budget.OpenFolders + 2; // +2: a listing and the root
    budget.FoldersAhead = Clamp(available > used ? available - used : 0, 2, 64);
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
    return BudgetFor(static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1U << 20)));
}

int OpenWaitingForDescriptors(const std::function<int()>& open)
{
    const auto giveUp = std::chrono::steady_clock::now() + PatienceForDescriptors;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || std::chrono::steady_clock::now() > giveUp)
            return fd;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}
