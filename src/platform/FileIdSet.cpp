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
    if (id.Ino == std::numeric_limits<std::uint64_t>::max())
        return !std::exchange(device->HasLast, true);
    bool made = false;
    device->Inodes.Get(id.Ino + 1, &made);
    return made;
}
