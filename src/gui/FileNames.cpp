/*
 * Turns raw name bytes into displayable text by way of ShownName.
 */
#include "FileNames.h"

#include "ShownName.h"

QString DisplayName(std::string_view bytes)
{
    const std::string shown = ShownName(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}
