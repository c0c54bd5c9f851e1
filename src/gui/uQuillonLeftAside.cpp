#include "uQuillon.h"

#include "LeftAside.h"

#include <QKeyEvent>
#include <QLabel>

namespace {

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

void TFmMain::ShowLeftAside()
{
    OfferPutBack();
    if (FLeftAside.empty())
        return;
    // The files not read again are said first: copies of theirs may be missing from the list.
    QString text = Text(LeftAsideText(FLeftAside));
    if (!FNotReadAgain.empty())
        text = NotReadAgainText(FNotReadAgain) + QStringLiteral(". ") + text;
    ShowMessage(text);
    // The label's name is "Status": a screen reader reads what it offers from its description.
    lblMatch->setAccessibleDescription(text);
}

void TFmMain::PutBackCommand()
{
    if (FLeftAside.empty())
        return;
    const QString text = Text(PutBackText(PutBackAll(FLeftAside)));
    ShowMessage(text);
    lblMatch->setAccessibleDescription(text);
    OfferPutBack();
}

void TFmMain::OfferPutBack()
{
    const bool offered = !FLeftAside.empty();
    lblMatch->setFocusPolicy(offered ? Qt::StrongFocus : Qt::NoFocus);
    EnableGridCommands();
}

void TFmMain::ForgetLeftAside()
{
    FLeftAside.clear();
    lblMatch->setAccessibleDescription(QString());
    OfferPutBack();
}

bool TFmMain::lblMatchKeyDown(const QKeyEvent& key)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    PutBackCommand();
    return true;
}

void TFmMain::lblMatchEnter()
{
    // Drawn as a chosen line, so that the eye finds where the keys go.
    lblMatch->setAutoFillBackground(true);
    lblMatch->setBackgroundRole(QPalette::Highlight);
    lblMatch->setForegroundRole(QPalette::HighlightedText);
    ShowLeftAside(); // the current row's match may have taken its place meanwhile
}

void TFmMain::lblMatchExit()
{
    lblMatch->setAutoFillBackground(false);
    lblMatch->setBackgroundRole(QPalette::Window);
    lblMatch->setForegroundRole(QPalette::WindowText);
}
