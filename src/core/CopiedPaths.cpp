#include "CopiedPaths.h"

#include "ShownName.h"

namespace {

// A full name as a file URI: every byte but letters, digits, "-._~" and the slashes percent-encoded.
std::string FileUri(std::string_view fullName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri("file://");
    for (const char c : fullName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            uri += c;
        else
            uri.append(1, '%').append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
    }
    return uri;
}

} // namespace

TCopiedPaths CopiedPaths(const std::vector<std::string>& fullNames)
{
    TCopiedPaths copied;
    for (const std::string& name : fullNames) {
        if (!copied.Text.empty())
            copied.Text += '\n';
        if (IsPlainText(name)) {
            copied.Text += name;
        } else {
            copied.Text += ShownName(name, TControls::Escape);
            ++copied.Escaped;
        }
        copied.UriList.append(FileUri(name)).append("\r\n");
    }
    return copied;
}
