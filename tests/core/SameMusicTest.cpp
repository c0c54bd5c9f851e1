#include "AudioSizes.h"
#include "Matches.h"
#include "MusicFiles.h"
#include "Search.h"
#include "TempTree.h"
#include "Verifier.h"
#include "uQuillonAux.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The untagged fixtures, and a copy of one under the tags a tagger left (tests/fixtures/retagged).
const std::string kMp3 = Fixture("sine.mp3");
const std::string kFlac = Fixture("sine.flac");
std::string ReTagged(const std::string& name)
{
    return Fixture("retagged/" + name);
}

// Other audio of the same length with the same byte at its middle: a byte of its third frame's
// sound changed.
std::string OtherAudio()
{
    std::string audio = kMp3;
    audio[1000] = static_cast<char>(audio[1000] ^ 0x5A);
    return audio;
}

// Not music, under a music file's extension: as long as the MP3 fixture, with its middle byte.
std::string NotMusicLikeTheMp3()
{
    std::string bytes(kMp3.size(), 'x');
    bytes[bytes.size() / 2] = kMp3[kMp3.size() / 2];
    return bytes;
}

struct SameMusicCase {
    const char* Title;
    const char* Mask;
    std::vector<std::pair<std::string, std::string>> Files; // found in name order
    bool SameMusic;
    bool OnlyCopies;
    const char* Flags; // of the listed files in name order: "=" flagged, "-" not
    // Once verified, each flagged file by name, what is known of it ("=" the same bytes, "a" the
    // same audio, "~" only alike) and its match.
    const char* Verified;
};

const SameMusicCase kCases[] = {
    {"UntaggedFirstThenEveryReTag",
     "mp3",
     {{"a.mp3", kMp3},
      {"b.mp3", ReTagged("mutagen.mp3")},
      {"c.mp3", ReTagged("mutagen-ape.mp3")},
      {"d.mp3", ReTagged("mid3v2.mp3")},
      {"e.mp3", ReTagged("id3v2.mp3")},
      {"f.mp3", ReTagged("eyed3.mp3")},
      {"g.mp3", ReTagged("id3v1.mp3")},
      {"h.mp3", ReTagged("id3v1-removed.mp3")},
      {"i.mp3", kMp3}},
     true,
     false,
     "-========",
     "b.mp3aa.mp3 c.mp3aa.mp3 d.mp3aa.mp3 e.mp3aa.mp3 f.mp3aa.mp3 g.mp3aa.mp3 h.mp3aa.mp3 i.mp3=a.mp3"},
    {"ReTaggedFirstThenUntagged",
     "mp3",
     {{"a.mp3", ReTagged("eyed3.mp3")}, {"b.mp3", kMp3}},
     true,
     false,
     "-=",
     "b.mp3aa.mp3"},
    {"FirstFoundNotListed",
     "mp3",
     {{"a.mp3", ReTagged("mutagen.mp3")}, {"Album/z.mp3", ReTagged("id3v1.mp3")}, {"y.mp3", "other"}},
     true,
     true,
     "=",
     "z.mp3aa.mp3"},
    {"FlacUnderOtherCommentsAndCovers",
     "flac",
     {{"a.flac", ReTagged("mutagen.flac")},
      {"b.flac", kFlac},
      {"c.flac", ReTagged("metaflac.flac")},
      {"d.flac", ReTagged("metaflac-cover.flac")},
      {"e.flac", ReTagged("ffmpeg.flac")}},
     true,
     false,
     "-====",
     "b.flacaa.flac c.flacaa.flac d.flacaa.flac e.flacaa.flac"},
    {"OtherAudioOnlyLooksAlike",
     "mp3",
     {{"a.mp3", ReTagged("mid3v2.mp3")}, {"b.mp3", OtherAudio()}},
     true,
     false,
     "-=",
     "b.mp3~a.mp3"},
    {"NotMusicByItsSizeAndMiddleByte",
     "mp3",
     {{"a.mp3", "hello"}, {"b.mp3", "hello"}, {"c.mp3", "xxlxx"}, {"d.mp3", "other"}},
     true,
     false,
     "-==-",
     "b.mp3=a.mp3 c.mp3~a.mp3"},
    // Known by its audio, the MP3 never looks like a file of its size and middle byte.
    {"NotMusicNeverLikeMusic", "mp3", {{"a.mp3", kMp3}, {"b.mp3", NotMusicLikeTheMp3()}}, true, false, "--", ""},
    {"WithoutTheOptionBySizeAndMiddleByte",
     "mp3",
     {{"a.mp3", kMp3}, {"b.mp3", NotMusicLikeTheMp3()}, {"c.mp3", ReTagged("mutagen.mp3")}, {"d.mp3", kMp3}},
     false,
     false,
     "-=-=",
     "b.mp3~a.mp3 d.mp3=a.mp3"},
};

// Each flagged file as Verified names it.
std::string Verified(const TListFindedFiles& files, const TMatches& matches, const TTempTree& tree)
{
    std::string text;
    for (int i = 0; i < files.Count(); ++i) {
        const TFindedFile& entry = files.Items(i);
        const std::optional<TMatches::TMatch> match = matches.MatchOf(entry);
        if (!match)
            continue;
        text += text.empty() ? "" : " ";
        text += entry.Info.Name();
        text.push_back(".=~?a!"[static_cast<int>(match->Content)]);
        text.append(match->Name, tree.Root().size());
    }
    return text;
}

TEST(SameMusicTest, MusicIsKnownByItsAudioWhateverItsTags)
{
    for (const SameMusicCase& c : kCases) {
        TTempTree tree;
        for (const auto& [name, contents] : c.Files)
            tree.File(name, contents);
        TListFindedFiles files;
        files.SameMusic = c.SameMusic;
        TVrDirScan scan;
        scan.Path = tree.Root();
        scan.Mask = SearchMask(c.Mask);
        scan.Recursive = true;
        ReadWhereSizesRepeat(scan, files);
        scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) {
            LocateFile(files, path, rec, c.OnlyCopies);
        };
        ASSERT_TRUE(scan.Execute()) << c.Title;
        FinishSearch(files, c.OnlyCopies);

        std::string flags;
        for (int i = 0; i < files.Count(); ++i)
            flags += files.Items(i).Duplicate ? '=' : '-';
        EXPECT_EQ(flags, c.Flags) << c.Title;

        TMatches matches;
        matches.Build(files);
        TVerifier::VerifyNow(matches, 2, TVerifier::TWork::Contents);
        EXPECT_EQ(Verified(files, matches, tree), c.Verified) << c.Title;
    }
}

// A first-found file not listed, listed later (to be marked by a clean-up command), is the file
// the search saw: of its own size, not its look-alike's.
TEST(SameMusicTest, AFileNotListedIsListedAsTheFileItIs)
{
    TTempTree tree;
    tree.File("a.mp3", ReTagged("mutagen.mp3"));
    tree.File("Album/z.mp3", ReTagged("id3v1.mp3"));
    TListFindedFiles files;
    files.SameMusic = true;
    TVrDirScan scan;
    scan.Path = tree.Root();
    scan.Mask = SearchMask("mp3");
    scan.Recursive = true;
    ReadWhereSizesRepeat(scan, files);
    scan.OnLocate = [&](const std::string& path, const TSearchRec& rec, bool&) { LocateFile(files, path, rec, true); };
    ASSERT_TRUE(scan.Execute());
    FinishSearch(files, true);
    ASSERT_EQ(files.Count(), 1);
    const TFindedFile copy = files.Items(0);
    const TUnlistedFile* first = files.UnlistedFirst(copy.Probe);
    ASSERT_NE(first, nullptr);

    files.ListUnlisted({{first->FoundOrder, "a.mp3", copy.Probe}});
    ASSERT_EQ(files.Count(), 2);
    const TFindedFile& listed = files.Items(0);
    EXPECT_EQ(listed.Info.FullName(), tree.Path("a.mp3"));
    EXPECT_EQ(listed.Probe.Size, static_cast<std::int64_t>(ReTagged("mutagen.mp3").size()));
    EXPECT_EQ(SinceSearch(listed.Found()), TSinceSearch::Unchanged);
}

TEST(SameMusicTest, TheSizesOfFilesNotListedAreKeptAtAnySize)
{
    const std::pair<std::uint32_t, std::int64_t> kept[] = {
        {0, 1}, {63, 4'294'967'294}, {64, 4'294'967'295}, {200, 3}, {201, std::int64_t{1} << 40}};
    TAudioSizes sizes;
    for (const auto& [foundOrder, size] : kept)
        sizes.Add(foundOrder, size);
    for (const auto& [foundOrder, size] : kept)
        EXPECT_EQ(sizes.Find(foundOrder), size) << foundOrder;
    EXPECT_EQ(sizes.Find(1), std::nullopt);
    EXPECT_EQ(sizes.Find(202), std::nullopt);
    EXPECT_EQ(sizes.Find(100'000), std::nullopt);
}

} // namespace
