#pragma once

#include <functional>

// How many files and folders the search and the reading may hold open at once, shared out from
// the process's limit of open descriptors: the rest of the program keeps a reserve.
struct TDescriptorBudget {
    unsigned Readers = 15;     // threads that open files, each holding at most two descriptors
    unsigned OpenFolders = 32; // folders on the walk's way down that stay open
    unsigned FoldersAhead = 64; // folders listed ahead of the reports, each holding its own
};

// Raises the process's soft limit of open descriptors to its hard limit (a search keeps many
// open) and shares out what it allows.
[[nodiscard]] TDescriptorBudget DescriptorBudget();
// The sharing out of a given limit.
[[nodiscard]] TDescriptorBudget BudgetFor(unsigned limit);

// Calls open until it gives a descriptor, or fails for another reason than the process or the
// system running out of descriptors (other threads give theirs back soon), or until a few
// seconds have passed; what open last returned, with errno as it left it.
[[nodiscard]] int OpenWaitingForDescriptors(const std::function<int()>& open);
