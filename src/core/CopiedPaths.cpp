/*
 * Builds both clipboard forms in one pass over the names, so that they list the same files in the
 * same order.
 */
#include "CopiedPaths.h"

#include "PercentEncoded.h"
#include "ShownName.h"

TCopiedPaths CopiedPaths(const std::vector<std::string>& fullNames)
{
    TCopiedPaths copied;
    for (const std::string& name : fullNames) {
        // The newline goes between names, so the last has none.
        if (!copied.Text.empty())
            copied.Text += '\n';
        if (IsPlainText(name)) {
            copied.Text += name;
        } else {
            copied.Text += ShownName(name, TControls::Escape);
            ++copied.Escaped;
        }
        copied.UriList.append("file://").append(PercentEncoded(name)).append("\r\n");
    }
    return copied;
}
