/*
 * Words the status line's sentence about a flagged file by how its content compared with that of
 * its match.
 */
#include "MatchText.h"

#include "FileNames.h"

QString MatchText(const TMatches::TMatch& match)
{
    const QString name = DisplayName(match.Name);
    switch (match.Content) {
    case TContent::Same:
        return QStringLiteral("Copy of %1").arg(name);
    case TContent::Differs:
        return QStringLiteral("Looks like %1, but the contents differ").arg(name);
    case TContent::Unreadable:
        return QStringLiteral("Could not be read to compare with %1").arg(name);
    case TContent::SameAudio:
        return QStringLiteral("Same audio as %1; only the tags differ").arg(name);
    // The one outcome whose text leaves out the match's name.
    case TContent::Changed:
        return ChangedText();
    case TContent::Unverified:
        break;
    }
    // Reached for Unverified: the contents have not been compared yet, so the text claims no more
    // than size and middle byte.
    return QStringLiteral("Same size and middle byte as %1").arg(name);
}

QString ChangedText()
{
    return QStringLiteral("Changed since the search: search again to delete it");
}
