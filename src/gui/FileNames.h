#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

// File and folder names stay raw bytes below the window; they are decoded only to be shown.
[[nodiscard]] inline QString FromBytes(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

[[nodiscard]] inline std::string ToBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

// A name as it is shown to the user (ShownName).
[[nodiscard]] QString DisplayName(std::string_view bytes);
