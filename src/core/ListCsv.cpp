#include "ListCsv.h"

#include "RowVerdict.h"
#include "SafeWrite.h"
#include "ShownName.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeader = "Mark,Flagged,Verdict,File Name,Folder,Size,Match";

std::string_view YesNo(bool yes)
{
    return yes ? "yes" : "no";
}

// One field: in double quotes, its quotes doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted("\"");
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A name field: a spreadsheet takes a field that begins "=", "+", "-", "@", a tab or a carriage
// return for a formula (=HYPERLINK(...).mp3 would run), so such a field begins with a "'" that
// keeps it text.
std::string NameField(std::string_view name)
{
    const std::string shown = ShownName(name);
    if (!shown.empty() && std::string_view("=+-@\t\r").find(shown.front()) != std::string_view::npos)
        return CsvField("'" + shown);
    return CsvField(shown);
}

} // namespace

std::string ListAsCsv(const TListFindedFiles& files, const TMatches& matches)
{
    std::string csv(kHeader);
    csv += kLineEnd;
    for (int i = 0; i < files.Count(); ++i) {
        const TFindedFile& entry = files.Items(i);
        const TRowVerdict verdict = VerdictOf(entry, matches);
        csv.append(YesNo(entry.Selected)).append(",");
        csv.append(YesNo(entry.Duplicate)).append(",");
        csv.append(VerdictText(verdict.Verdict)).append(",");
        csv.append(NameField(entry.Info.Name())).append(",");
        csv.append(NameField(entry.Info.Path())).append(",");
        csv.append(std::to_string(entry.Probe.Size)).append(",");
        csv.append(NameField(verdict.Match));
        csv += kLineEnd;
    }
    return csv;
}

bool SaveListAs(const std::string& fileName, const TListFindedFiles& files, const TMatches& matches)
{
    return WriteBesideAndRename(fileName, ListAsCsv(files, matches));
}
