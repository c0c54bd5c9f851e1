/*
 * Checks in one pass how files stranded under a .quillon-deleting. name are reported, put back and
 * reported again, comparing the exact texts and then the disk.
 */
#include "LeftAside.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(LeftAsideTest, PuttingBackSaysWhatBecameOfEachAndKeepsOnlyThoseStillAside)
{
    TTempTree tree;
    tree.File("Music/.quillon-deleting.a.mp3", "a");
    tree.File("Music/.quillon-deleting.b.mp3", "left");
    // Takes the name the second file would go back to, so that one has to stay aside.
    tree.File("Music/b.mp3", "new");
    tree.File("Music/.quillon-deleting.c.mp3", "c");
    std::vector<TLeftAside> files{{tree.Path("Music/"), ".quillon-deleting.a.mp3"},
                                  {tree.Path("Music/"), ".quillon-deleting.b.mp3"},
                                  {tree.Path("Music/"), ".quillon-deleting.c.mp3"}};
    EXPECT_EQ(LeftAsideText(files),
              "3 files left aside by an interrupted Delete: " + tree.Path("Music/.quillon-deleting.a.mp3") + ", " +
                  tree.Path("Music/.quillon-deleting.b.mp3") + ", " + tree.Path("Music/.quillon-deleting.c.mp3") +
                  "; Enter on this line puts them back");
    std::filesystem::remove(tree.Path("Music/.quillon-deleting.c.mp3")); // behind the program's back

    // PutBackAll shortens the vector it is given, so the checks on files below depend on this call
    // having run.
    EXPECT_EQ(PutBackText(PutBackAll(files)),
              "Put back 1 file. 1 file could not be put back: " + tree.Path("Music/b.mp3") +
                  " is taken; it is kept as .quillon-deleting.b.mp3. 1 file left aside is gone already: " +
                  tree.Path("Music/.quillon-deleting.c.mp3"));
    ASSERT_EQ(files.size(), 1U) << "what is still aside";
    EXPECT_EQ(files[0].Name, ".quillon-deleting.b.mp3");
    EXPECT_EQ(ReadAll(tree.Path("Music/a.mp3")), "a");
    // Putting back does not overwrite: the newer b.mp3 keeps its contents, and "left" stays under
    // its aside name.
    EXPECT_EQ(ReadAll(tree.Path("Music/b.mp3")), "new");
    EXPECT_EQ(LeftAsideText({}), "");
}

} // namespace
