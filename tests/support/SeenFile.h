#pragma once

#include "FileOps.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

// What a search saw of a file, kept with the strings it points into.
struct Seen {
    std::string Folder, Name;
    TFoundFile File;

    Seen(const std::string& folder, const std::string& name) : Folder(folder), Name(name)
    {
        struct stat folderStat {
        }, fileStat{};
        EXPECT_EQ(::stat(Folder.c_str(), &folderStat), 0);
        EXPECT_EQ(::lstat((Folder + Name).c_str(), &fileStat), 0);
        File = {Folder, IdOf(folderStat), Name, IdentityOf(fileStat)};
    }
};
