#pragma once

#include <functional>

// How many files and folders the search and the reading may hold open at once, shared out from
// the descriptors the process has free: the rest of the program keeps a reserve. With very few
// free the search does one thing at a time.
struct TDescriptorBudget {
    unsigned Readers = 15;      // threads that open files, each holding at most two descriptors
    unsigned OpenFolders = 32;  // folders on the walk's way down that stay open
    unsigned FoldersAhead = 64; // folders listed ahead of the reports, each holding its own
    // Threads that list the folders the walk enters next while listings wait for the disk,
    // each holding a descriptor, and one more (the root's) between them.
    unsigned FolderReaders = 4;
    // Whether readers may open a run of files together when they are in memory, each holding up
    // to seventeen descriptors then (sixteen files and its ring), and read files that wait for
    // the disk many at once, sharing those descriptors out among them: only where hundreds are free.
    bool OpenTogether = true;
};

// Raises the process's soft limit of open descriptors to its hard limit (a search keeps many
// open), keeps aside the descriptors that reading one file needs (see OpenBriefly), and shares
// out what is still free.
[[nodiscard]] TDescriptorBudget DescriptorBudget();
// The sharing out of a number of free descriptors.
[[nodiscard]] TDescriptorBudget BudgetFor(unsigned unused);

// For a descriptor held until a folder is reported (the walk's): calls open until it gives a
// descriptor, or fails for another reason than the process or the system running out of
// descriptors (reading the folders ahead gives theirs back), or until a few seconds have passed;
// what open last returned, with errno as it left it.
[[nodiscard]] int OpenWaitingForDescriptors(const std::function<int()>& open);

// For a descriptor closed again within moments (a file being read, the folder it is read
// through): when the process has run out, it goes on at once with a descriptor kept aside for
// this, one at a time, and waits as above only while those are lent to other such opens. So a
// search that holds every other descriptor still reads its files, one after the other, instead
// of waiting for descriptors that only those reads would give back.
[[nodiscard]] int OpenBriefly(const std::function<int()>& open);
