#pragma once

#include <QFile>
#include <QString>

#include <string>

// File and folder names stay raw bytes below the window; they are decoded only to be shown.
[[nodiscard]] inline QString FromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

[[nodiscard]] inline std::string ToBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
