/*
 * Compares the whole CSV text of a list, header and CRLF row ends included, with what is expected.
 * Files written to a temporary tree go through a search, FinishSearch and TMatches::Build, and
 * ListAsCsv then reads both the list and the matches. The first test also verifies contents before
 * it writes the list; the second lists a lone file at a time, which has no match to verify.
 */
#include "ListCsv.h"
#include "SearchRun.h"
#include "Verifier.h"

#include <gtest/gtest.h>

namespace {

TEST(ListCsvTest, QuotesWhatNeedsItAndShowsNamesAsTheGridDoes)
{
    TTempTree tree;
    tree.File("Music/a,b.mp3", "hello");
    // All the files here are 5 bytes long, so the middle byte decides what looks alike: "hello"
    // and "xxlxx" both have l there, while "other" has h and its row gets no flag, verdict or
    // match.
    tree.File("Music/line\nbreak.mp3", "other");
    tree.File("Music/say \"hi\".mp3", "hello");
    tree.File("Music/\xe9t\xe9.mp3", "xxlxx"); // not UTF-8; only looks like "hello"
    SearchRun run;
    run.Run(tree);
    FinishSearch(run.Files, false);
    TMatches matches;
    matches.Build(run.Files);
    TVerifier::VerifyNow(matches, 2);
    // Rows come in name order, so index 2 is the say "hi" file, the one row with yes under Mark.
    run.Files.Items(2).Selected = true;

    const std::string music = tree.Path("Music/");
    EXPECT_EQ(ListAsCsv(run.Files, matches), "Mark,Flagged,Verdict,File Name,Folder,Size,Match\r\n"
                                             // The first found holds the bytes of a later file: its match is that file.
                                             "no,no,copy,\"a,b.mp3\"," +
                                                 music + ",5,\"" + music +
                                                 "say \"\"hi\"\".mp3\"\r\n"
                                                 "no,no,,\"line\nbreak.mp3\"," +
                                                 music +
                                                 ",5,\r\n"
                                                 "yes,yes,copy,\"say \"\"hi\"\".mp3\"," +
                                                 music + ",5,\"" + music +
                                                 "a,b.mp3\"\r\n"
                                                 "no,yes,look-alike,\\xE9t\\xE9.mp3," +
                                                 music + ",5,\"" + music + "a,b.mp3\"\r\n");
}

TEST(ListCsvTest, ANameASpreadsheetWouldTakeForAFormulaStaysText)
{
    struct Case {
        std::string Name;
        std::string Field;
    };
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front, inside the quotes
    // when the field needs them. An = further in, or an apostrophe already there, changes nothing.
    const Case cases[] = {
        {"=HYPERLINK(\"evil\").mp3", "\"'=HYPERLINK(\"\"evil\"\").mp3\""},
        {"+1.mp3", "'+1.mp3"},
        {"-1.mp3", "'-1.mp3"},
        {"@SUM(A1).mp3", "'@SUM(A1).mp3"},
        {"\ta.mp3", "'\ta.mp3"},
        {"\ra.mp3", "\"'\ra.mp3\""},
        {"a=1+1.mp3", "a=1+1.mp3"},
        {"'a.mp3", "'a.mp3"},
    };
    for (const Case& c : cases) {
        TTempTree tree;
        tree.File("Music/" + c.Name, "x");
        SearchRun run;
        run.Run(tree);
        FinishSearch(run.Files, false);
        TMatches matches;
        matches.Build(run.Files);
        EXPECT_EQ(ListAsCsv(run.Files, matches), "Mark,Flagged,Verdict,File Name,Folder,Size,Match\r\n"
                                                 "no,no,," +
                                                     c.Field + "," + tree.Path("Music/") + ",1,\r\n")
            << c.Name;
    }
}

} // namespace
