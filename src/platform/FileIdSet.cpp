/*
 * Records an inode number in its device's table, found by a linear search, and tells whether it is
 * new.
 */
#include "FileIdSet.h"

#include <limits>
#include <utility>

bool TFileIdSet::Insert(const TFileId& id)
{
    TDevice* device = nullptr;
    for (TDevice& known : FDevices) {
        if (known.Dev == id.Dev)
            device = &known;
    }
    if (!device) {
        device = &FDevices.emplace_back();
        device->Dev = id.Dev;
    }
    bool made = false;
    // Strictly below the limit: 4294967294 is stored as 4294967295 and still fits, while
    // 4294967295 goes to Wide.
    if (id.Ino < std::numeric_limits<std::uint32_t>::max())
        device->Narrow.Get(static_cast<std::uint32_t>(id.Ino + 1), &made);
    else if (id.Ino < std::numeric_limits<std::uint64_t>::max())
        device->Wide.Get(id.Ino + 1, &made);
    else
        made = !std::exchange(device->HasLast, true);
    return made;
}
