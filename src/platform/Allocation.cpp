#include "Allocation.h"

#include <malloc.h>

void TuneAllocation()
{
    // Every thread allocates from a few shared arenas instead of one each: a search's threads
    // allocate little, and each arena would reserve tens of megabytes of address space.
    ::mallopt(M_ARENA_MAX, 2);
    // Blocks of 16 KiB and more are mapped on their own and go back to the system when freed.
    // Left to itself the allocator raises that bound as large blocks are freed, and then keeps
    // what a search's growing tables leave behind: about 10 MB at a million files listed.
    ::mallopt(M_MMAP_THRESHOLD, 16 * 1024);
}
