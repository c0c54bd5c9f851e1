#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A fresh temporary folder for one test, removed with everything in it afterwards.
class TTempTree {
public:
    TTempTree();
    ~TTempTree();
    TTempTree(const TTempTree&) = delete;
    TTempTree& operator=(const TTempTree&) = delete;

    // The folder itself, ending in "/".
    [[nodiscard]] const std::string& Root() const { return FRoot; }
    // Root() + relative.
    [[nodiscard]] std::string Path(const std::string& relative) const { return FRoot + relative; }

    // Each makes the missing folders on its way and returns the full name.
    std::string File(const std::string& relative, const std::string& contents = "x") const;
    // count files: file n (from 0) is named name(n) and holds contents(n).
    void Files(int count, const std::function<std::string(int n)>& name,
               const std::function<std::string(int n)>& contents) const;
    // Gives a file new contents and puts its modification time back, as taggers that keep a
    // file's date do: only its status-change time tells.
    void RewriteKeepingDate(const std::string& relative, const std::string& contents) const;
    // Changes a file's attributes alone, as a desktop indexer does: an extended attribute set,
    // or its permissions where the file system keeps no extended attributes.
    void ChangeAttributes(const std::string& relative) const;
    std::string Folder(const std::string& relative) const;
    // A file of the given size holding nothing but one byte at its middle.
    std::string SparseFile(const std::string& relative, std::int64_t size, unsigned char middle) const;
    // A file at the bottom of a chain of `depth` folders named `step` below the folder `parent`,
    // longer than any path the system takes in one call when deep enough; the full name.
    std::string DeepFile(const std::string& parent, const std::string& step, int depth, const std::string& name,
                         const std::string& contents = "x") const;

private:
    std::string FRoot;
};

// The name of file n of a tree of many folders, four files to a folder: F00/0.mp3 ... F00/3.mp3,
// F01/0.mp3 ...
[[nodiscard]] std::string FourToAFolder(int n);

// Every byte of a file; empty when it cannot be read.
[[nodiscard]] std::string ReadAll(const std::string& fileName);

// Holds an exclusive lock on a file, as another program keeping it busy would.
class TFileLock {
public:
    explicit TFileLock(const std::string& fileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd;
};
