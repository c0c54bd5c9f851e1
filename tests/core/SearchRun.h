#pragma once

#include "Search.h"
#include "TempTree.h"
#include "uQuillonAux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Searches the tree as the window does, recording every message the list shows.
struct SearchRun {
    std::vector<std::string> Messages;
    TListFindedFiles Files{TListPrompts{
        .CannotOpen = [this](const std::string& text) { Messages.push_back(text); },
        .AbortDeleting = [this](const std::string& text) {
            Messages.push_back(text);
            const bool abort = !Answers.empty() && Answers.front();
            if (!Answers.empty())
                Answers.erase(Answers.begin());
            return abort;
        }}};
    std::vector<bool> Answers; // for the questions on files that cannot be deleted: true aborts

    // The scanner probes the files itself, many at a time, or leaves it to the list.
    void Run(const TTempTree& tree, bool scannerProbes = true, bool onlyDuplicates = false)
    {
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = "*.mp3";
        scan.Recursive = true;
        scan.Probe = scannerProbes;
        scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
            LocateFile(Files, path, rec, onlyDuplicates);
        };
        ASSERT_TRUE(scan.Execute());
    }

    // One character per entry in list order: "=" flagged, "-" not.
    [[nodiscard]] std::string Flags() const
    {
        std::string flags;
        for (int i = 0; i < Files.Count(); ++i)
            flags += Files.Items(i).Duplicate ? '=' : '-';
        return flags;
    }
};
