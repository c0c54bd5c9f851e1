#pragma once

#include "Search.h"
#include "TempTree.h"
#include "uQuillonAux.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Searches the tree as the window does, recording every message the list shows.
struct SearchRun {
    std::vector<std::string> Messages;
    TListFindedFiles Files{TListPrompts{.CannotOpen = [this](const std::string& text) { Messages.push_back(text); },
                                        .AbortDeleting =
                                            [this](const std::string& text) {
                                                Messages.push_back(text);
                                                const bool abort = !Answers.empty() && Answers.front();
                                                if (!Answers.empty())
                                                    Answers.erase(Answers.begin());
                                                return abort;
                                            },
                                        .Removed = {},
                                        .MatchOf = {}}};
    std::vector<bool> Answers; // for the questions on files that cannot be deleted: true aborts

    // Reads a middle byte only where a size repeats, as a search does, or of every file as it is
    // found, the plain way: the two must agree.
    void Run(const TTempTree& tree, bool readEveryFile = false, bool onlyDuplicates = false)
    {
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        ReadWhereSizesRepeat(scan, Files);
        if (readEveryFile)
            scan.Probing = TVrDirScan::TProbing::Every;
        scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
            LocateFile(Files, path, rec, onlyDuplicates);
        };
        if (Prepare)
            Prepare(scan);
        ASSERT_TRUE(scan.Execute());
    }

    // Sets the scan up further before it runs: where a test holds the walk or changes the tree.
    std::function<void(TVrDirScan&)> Prepare;

    // One character per entry in list order: "=" flagged, "-" not.
    [[nodiscard]] std::string Flags() const
    {
        std::string flags;
        for (int i = 0; i < Files.Count(); ++i)
            flags += Files.Items(i).Duplicate ? '=' : '-';
        return flags;
    }
};
