/*
 * Tells the user about files left under hidden names and moves them back. PutBackAll tries each
 * file once and sorts the outcomes into a report, while the list it was given shrinks to the files
 * that still stay aside. PutBackText turns that report into one line, and LeftAsideText makes the
 * line shown before any attempt.
 */
#include "LeftAside.h"

#include "ShownName.h"

#include <system_error>

namespace {

// Full names on a line of their own: no control character may break it.
std::string Shown(const std::string& folder, const std::string& name)
{
    // Folder and name are joined as they are, so the folder must end in its own separator.
    return ShownName(folder + name, TControls::Escape);
}

std::string Files(std::size_t n)
{
    return n == 1 ? std::string("1 file") : std::to_string(n) + " files";
}

// Why a file stays aside, and where.
std::string KeptClause(const TLeftAside& file, const TPutBackOutcome& outcome)
{
    const std::string own = Shown(file.Folder, outcome.OwnName);
    const std::string why = outcome.Result == TPutBackResult::Taken
                                ? own + " is taken"
                                : own + ": " + std::generic_category().message(outcome.Error);
    return why + "; it is kept as " + ShownName(file.Name, TControls::Escape);
}

} // namespace

std::string LeftAsideText(const std::vector<TLeftAside>& files)
{
    if (files.empty())
        return {};
    std::string text = Files(files.size()) + " left aside by an interrupted Delete: ";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "" : ", ") + Shown(files[i].Folder, files[i].Name);
    return text + (files.size() == 1 ? "; Enter on this line puts it back" : "; Enter on this line puts them back");
}

TPutBackReport PutBackAll(std::vector<TLeftAside>& files)
{
    TPutBackReport report;
    std::vector<TLeftAside> kept;
    for (TLeftAside& file : files) {
        const TPutBackOutcome outcome = PutBack(file);
        switch (outcome.Result) {
        case TPutBackResult::PutBack:
            ++report.PutBack;
            break;
        case TPutBackResult::Gone:
            report.Gone.push_back(std::move(file));
            break;
        case TPutBackResult::Taken:
        case TPutBackResult::Refused:
            // The report takes a copy, because the file itself is moved into the remaining list
            // right after.
            report.Kept.emplace_back(file, outcome);
            kept.push_back(std::move(file));
            break;
        }
    }
    // Files put back or gone drop out here, so a second call tries only those that stayed.
    files = std::move(kept);
    return report;
}

std::string PutBackText(const TPutBackReport& report)
{
    std::vector<std::string> parts;
    // An empty report still gives a text, "Put back 0 files"; when files were only kept or gone,
    // this part is left out.
    if (report.PutBack > 0 || (report.Kept.empty() && report.Gone.empty()))
        parts.push_back("Put back " + Files(static_cast<std::size_t>(report.PutBack)));
    if (!report.Kept.empty()) {
        std::string part = Files(report.Kept.size()) + " could not be put back: ";
        for (std::size_t i = 0; i < report.Kept.size(); ++i)
            part += (i == 0 ? "" : "; ") + KeptClause(report.Kept[i].first, report.Kept[i].second);
        parts.push_back(std::move(part));
    }
    if (!report.Gone.empty()) {
        std::string part = Files(report.Gone.size()) + (report.Gone.size() == 1 ? " left aside is gone already: "
                                                                                : " left aside are gone already: ");
        for (std::size_t i = 0; i < report.Gone.size(); ++i)
            part += (i == 0 ? "" : ", ") + Shown(report.Gone[i].Folder, report.Gone[i].Name);
        parts.push_back(std::move(part));
    }
    // Two files back and one whose name is taken give "Put back 2 files. 1 file could not be put
    // back: ... is taken; it is kept as ...".
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ". ") + part;
    return text;
}
