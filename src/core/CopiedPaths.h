#pragma once

#include <string>
#include <vector>

// Full names as Copy the Paths puts them on the clipboard, in two forms.
struct TCopiedPaths {
    // A name a line, as it is where it reads the same written out; else as the grid shows it with
    // every control character escaped, so that a line is always one name (xargs -d '\n').
    std::string Text;
    // The exact bytes as file URIs, percent-encoded, a line each ending "\r\n": what file
    // managers paste (text/uri-list).
    std::string UriList;
    // How many names Text holds escaped.
    int Escaped = 0;
};

[[nodiscard]] TCopiedPaths CopiedPaths(const std::vector<std::string>& fullNames);
