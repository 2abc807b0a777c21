// The file tree: path helpers in both notations, the order and filters of a listing, lazy
// listing and refreshes, repository detection, the rows and what their clicks call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "tests/ide/workspace/FolderTreeFixture.h"

namespace FolderTreeTest {
namespace {

// The two helpers are checked against each other: childPath must build a path that parentPathOf
// leads back from. Both work on the text of the path alone, so none of these folders has to exist.
TEST(FolderTreePaths, ParentAndChildInBothNotations) {
    struct Case {
        const char* path;
        const char* parent;
    };
    // "/", "Work:" and "" are their own parents, so a walk upwards ends when the path stops
    // changing. A trailing slash is dropped before the last component is cut: "/a/b/" gives "/a",
    // not "/a/b".
    const std::vector<Case> parents = {
        {"/a/b", "/a"},       {"/a", "/"},           {"/", "/"},          {"/a/b/", "/a"},
        {"Work:a/b", "Work:a"}, {"Work:a", "Work:"}, {"Work:", "Work:"},  {"Work:a/", "Work:"},
        {"notes", ""},        {"", ""},             {"a/b", "a"},
        // A ":" after a "/" is part of a Linux name, not a volume.
        {"/home/u/a:b", "/home/u"}, {"/home/u/a:/x", "/home/u/a:"},
    };
    for (const Case& c : parents)
        EXPECT_EQ(text(FolderTreeView::parentPathOf(str(c.path))), c.parent) << c.path;
    // text() renders a null string as "<null>", so this expects a real empty string for a null
    // path.
    EXPECT_EQ(text(FolderTreeView::parentPathOf(nullptr)), "");

    struct Join {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // A "/" is put in unless the folder is empty, ends in "/" or is a bare volume. "/home/u/a:"
    // also ends in ":", but the slashes before it make it a Linux path, so it gets the separator.
    const std::vector<Join> children = {
        {"Work:", "x", "Work:x"}, {"", "x", "x"},       {"/", "etc", "/etc"},  {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},     {"Work:a", "b", "Work:a/b"}, {"/home/u/a:", "x", "/home/u/a:/x"},
    };
    for (const Join& c : children) {
        EXPECT_EQ(text(FolderTreeView::childPath(str(c.folder), str(c.name))), c.joined) << c.folder;
        // Every joined path leads back to its folder (the volume root and "" aside).
        if (*c.folder && std::string(c.folder) != "/a/") {
            // "/a/" is left out because it joins to "/a/b", whose parent comes back as "/a"
            // without the slash.
            EXPECT_EQ(text(FolderTreeView::parentPathOf(str(c.joined))), c.folder) << c.joined;
        }
    }
    EXPECT_EQ(text(FolderTreeView::childPath(nullptr, str("x"))), "x");
}

TEST(FolderTreeOrder, NamesCompareByFoldedUnits) {
    struct Case {
        const char* a;
        const char* b;
        int32_t order;
    };
    // "_" (0x5F) and "[" (0x5B) lie between the capitals and the small letters in ASCII. They sort
    // before "a" here, so names are folded to lower case; folding to capitals would put them after
    // "A" (0x41).
    const std::vector<Case> cases = {
        {"a", "B", -1}, {"B", "c", -1},  {"ab", "abc", -1}, {"Zeta", "zeta", 0}, {"_x", "a", -1},
        {"zz", "\xc3\x89mile", -1},  // an accented capital sorts after every letter
        {"", "a", -1},  {"A", "a", 0},   {"[", "a", -1},     {"a1", "A0", 1},
        {"\xf0\x9f\x98\x80", "\xef\xbc\xa1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderTreeView::compareNamesCI(str(c.a), str(c.b)), c.order) << c.a << " " << c.b;
        // Swapping the names must flip the sign exactly. A comparison that broke this would give a
        // sort contradictory answers, and equalsIgnoreCase has to agree with a result of 0.
        EXPECT_EQ(FolderTreeView::compareNamesCI(str(c.b), str(c.a)), -c.order) << c.b << " " << c.a;
        EXPECT_EQ(FolderTreeView::equalsIgnoreCase(str(c.a), str(c.b)), c.order == 0) << c.a;
    }
    // The names pull the other way, "z" for the folder and "a" for the file, so the results show
    // that the kind is compared before the name.
    auto dir = make<FolderTreeNode>(str("z"), str("/z"), true);
    auto fileNode = make<FolderTreeNode>(str("a"), str("/a"), false);
    EXPECT_EQ(FolderTreeView::compareEntries(dir, fileNode), -1);
    EXPECT_EQ(FolderTreeView::compareEntries(fileNode, dir), 1);
}

class FolderTreeListing : public FolderTreeFixture {};

TEST_F(FolderTreeListing, FoldersFirstThenNamesWithEqualNamesInListingOrder) {
    // U+1F600 is two units from 0xD83D, so it comes before U+FF21 although its code point is
    // higher: the order is that of UTF-16 units.
    const char* grin = "\xf0\x9f\x98\x80";
    const char* wideA = "\xef\xbc\xa1";
    // Zeta and zeta are two files, so the scratch folder has to be on a file system that tells
    // case apart.
    for (const char* name : {"c", "B", "a", "abc", "ab", "_x", "Zeta", "zeta", "\xc3\x89mile", wideA, grin}) file(name);
    for (const char* name : {"lib", "Docs"}) folder(name);
    // Which of Zeta and zeta the system lists first is its own affair; the tree keeps it.
    std::string firstZeta;
    // Nothing changes in the folder between this listing and the one openRoot() makes, so the
    // order seen here is the one the tree is expected to keep for equal names.
    auto listed = Vx::IO::File(str(ws)).list();
    for (const auto& path : *listed) {
        std::string name = text(Vx::IO::File(path).getName());
        if (firstZeta.empty() && (name == "Zeta" || name == "zeta")) firstZeta = name;
    }
    std::string secondZeta = firstZeta == "Zeta" ? "zeta" : "Zeta";
    openRoot();
    // Files are padded one step more than folders of the same depth: at depth 1 a folder has 10
    // pixels, shown as one space, and a file 20, shown as two.
    EXPECT_EQ(rows(), (Names{"ws", " Docs", " lib", "  _x", "  a", "  ab", "  abc", "  B", "  c",
                             "  " + firstZeta, "  " + secondZeta, "  \xc3\x89mile", std::string("  ") + grin,
                             std::string("  ") + wideA}));
    const auto& shown = *tree->getRoot()->children;
    // Neighbours may compare as 0, as Zeta and zeta do, so the check is for at most 0 and not for
    // -1.
    for (int32_t i = 1; i < shown.getSize(); i++)
        EXPECT_LE(FolderTreeView::compareEntries(shown.get(i - 1), shown.get(i)), 0) << i;
}

// Enough names that equal each other but for case that a sort which is not stable would mix
// them up; mixed with names that sort before and after them.
TEST_F(FolderTreeListing, ManyNamesEqualButForCaseKeepTheListingOrder) {
    Names variants;
    for (int bits = 0; bits < 32; bits++) {
        std::string name = "abcde";
        // Bit i turns letter i into a capital, 32 being the distance between the cases in ASCII.
        // With bits = 5, letters 0 and 2 change and the name is "AbCde"; the 32 values give 32
        // different names.
        for (int i = 0; i < 5; i++)
            if (bits & (1 << i)) name[i] = static_cast<char>(name[i] - 32);
        variants.push_back(name);
        file(name);
        file("z" + std::to_string(bits));
        file("a" + std::to_string(bits));
    }
    Names expected;
    auto listed = Vx::IO::File(str(ws)).list();
    for (const auto& path : *listed) {
        std::string name = text(Vx::IO::File(path).getName());
        if (std::find(variants.begin(), variants.end(), name) != variants.end()) expected.push_back(name);
    }
    openRoot();
    Names shown;
    // The length picks out the variants: the fillers run from "a0" to "z31" and have at most three
    // characters.
    for (const auto& child : *tree->getRoot()->children)
        if (text(child->name).size() == 5) shown.push_back(text(child->name));
    EXPECT_EQ(shown, expected);
    // Digits are compared as characters, not as numbers. "a0" comes before "abcde" because "0" is
    // below "b", and "z9" comes after "z31" because "9" is above "3".
    EXPECT_EQ(text(tree->getRoot()->children->get(0)->name), "a0");
    EXPECT_EQ(text(tree->getRoot()->children->getLast()->name), "z9");
}

TEST_F(FolderTreeListing, FiltersHideByExactNameOrInfoSuffix) {
    for (const char* name : {"Disk.info", "disk.INFO", ".info", "info", "a.info.txt", "x.inf", ".GIT",
                             ".gitignore", ".Dovra", "keep", ".keep.dovra-save-Ab12Cd"})
        file(name);
    for (const char* name : {"Tools.info", ".git", ".dovra"}) folder(name);
    file("sub");  // stands in for a second folder whose ".git" is a file
    struct Case {
        bool hideInfo, hideGit, hideDovra;
        Names hidden;
    };
    // The ".info" suffix matches in either case and may be the whole name, while ".git" and
    // ".dovra" must match exactly, so ".GIT" and ".Dovra" stay visible under each filter.
    const std::vector<Case> cases = {
        {false, false, false, {}},
        {true, false, false, {"Disk.info", "disk.INFO", ".info", "Tools.info"}},
        {false, true, false, {".git"}},
        {false, false, true, {".dovra"}},
        {true, true, true, {"Disk.info", "disk.INFO", ".info", "Tools.info", ".git", ".dovra"}},
    };
    const Names all = {"Disk.info", "disk.INFO", ".info", "info", "a.info.txt", "x.inf", ".GIT", ".gitignore",
                       ".Dovra", "keep", "Tools.info", ".git", ".dovra", "sub"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hideInfo << c.hideGit << c.hideDovra);
        // The filters are set before openRoot(), since they take effect when a folder is listed;
        // changing a flag leaves nodes already in the tree as they are.
        tree->hideInfoFiles = c.hideInfo;
        tree->hideGitFolders = c.hideGit;
        tree->hideDovraFolders = c.hideDovra;
        openRoot();
        for (const std::string& name : all) {
            bool hidden = std::find(c.hidden.begin(), c.hidden.end(), name) != c.hidden.end();
            // node() searches the tree and not the disk, so null means the listing left the entry
            // out although the file is there.
            EXPECT_EQ(node(name).isNull(), hidden) << name;
        }
        // What a killed save left is hidden whatever the filters.
        EXPECT_TRUE(node(".keep.dovra-save-Ab12Cd").isNull());
    }
    // A ".git" that is a file is hidden as well.
    ASSERT_EQ(unlink(p("sub").c_str()), 0);
    folder("sub");
    file("sub/.git");
    tree->hideGitFolders = true;
    openRoot();
    // Opening the root lists its own entries but not those of "sub", so the folder has to be
    // loaded before its children can be counted.
    tree->loadChildren(node("sub"));
    EXPECT_EQ(node("sub")->children->getSize(), 0);
}

TEST_F(FolderTreeListing, OpeningListsOnceClosingKeepsTheListingARefreshListsAgain) {
    folder("src");
    file("src/a.c");
    openRoot();
    EXPECT_EQ(rows(), (Names{"ws", " src"}));
    // Null children mean "not listed yet". A folder that was listed and had nothing to show has an
    // empty list instead, and code that reads children must tell the two apart.
    EXPECT_TRUE(node("src")->children.isNull());

    ASSERT_TRUE(click(rowOf("src")));
    EXPECT_EQ(rows(), (Names{"ws", " src", "   a.c"}));
    EXPECT_EQ(node("src/a.c")->depth, 2);

    file("src/b.c");
    click(rowOf("src"));
    EXPECT_EQ(rows(), (Names{"ws", " src"}));
    click(rowOf("src"));
    EXPECT_EQ(rows(), (Names{"ws", " src", "   a.c"})) << "a second opening does not list again";

    // The folder is closed before the refresh on purpose: a refresh lists open folders again, but
    // drops the listing of a closed one, so the next click reads the disk and finds b.c.
    click(rowOf("src"));
    tree->refreshAtPath(str(ws));
    EXPECT_TRUE(node("src")->children.isNull());
    click(rowOf("src"));
    EXPECT_EQ(rows(), (Names{"ws", " src", "   a.c", "   b.c"}));
}

TEST_F(FolderTreeListing, RefreshKeepsOpenFoldersUnderOpenParentsOnly) {
    for (const char* name : {"a", "a/open", "a/open/deep", "b", "b/hidden"}) folder(name);
    openRoot();
    // Parents come before their children here, because node() finds an entry only once the folder
    // holding it has been listed.
    for (const char* name : {"a", "a/open", "a/open/deep", "b", "b/hidden"}) {
        tree->loadChildren(node(name));
        node(name)->expanded = true;
    }
    node("b")->expanded = false;  // b/hidden stays open inside a closed folder
    file("new.txt");
    file("a/open/deep/x");
    tree->refreshAtPath(str(ws));
    // The file x is at depth 4 and has the extra step of a file, hence five spaces.
    EXPECT_EQ(rows(), (Names{"ws", " a", "  open", "   deep", "     x", " b", "  new.txt"}));
    EXPECT_FALSE(node("b")->expanded);
    EXPECT_TRUE(node("b/hidden").isNull()) << "b was not listed again";
    // Listing b again makes new nodes, so the open state b/hidden had before the refresh is gone.
    tree->loadChildren(node("b"));
    EXPECT_FALSE(node("b/hidden")->expanded);

    Names before = rows();
    // A path with no node in the tree, like a null one, must leave the rows alone.
    tree->refreshAtPath(str(p("never/opened")));
    tree->refreshAtPath(nullptr);
    EXPECT_EQ(rows(), before);
}

TEST_F(FolderTreeListing, RefreshOfTheParentOfAnEntryFindsARootOpenedWithASlash) {
    file("a");
    tree->setRoot(str(ws + "/"));
    file("b");
    // parentPathOf gives the workspace path without the slash the root was opened with, so the
    // refresh has to match the two spellings. The file b was made after the root was listed and
    // shows up only if it does.
    tree->refreshAtPath(FolderTreeView::parentPathOf(str(ws + "/a")));
    // A root path that ends in "/" has no last component: the row shows the whole path.
    EXPECT_EQ(rows(), (Names{ws + "/", "  a", "  b"}));
}

TEST_F(FolderTreeListing, RefreshFilterClosesEveryFolderButTheRoot) {
    for (const char* name : {".git", "src", "src/lib"}) folder(name);
    openRoot();
    tree->loadChildren(node("src"));
    node("src")->expanded = true;
    tree->hideGitFolders = true;
    // src was open and listed before this call. Afterwards it is closed and src/lib has no row,
    // while the root stays open so that the tree still shows something.
    tree->refreshFilter();
    EXPECT_EQ(rows(), (Names{"ws", " src"}));
    EXPECT_TRUE(tree->getRoot()->expanded);
    EXPECT_FALSE(node("src")->expanded);
}

TEST_F(FolderTreeListing, MissingRootsAndUnreadableKindsGiveQuietResults) {
    tree->setRoot(str(p("missing")));
    EXPECT_EQ(rows(), (Names{"missing"}));
    // A root that can't be listed still gets an empty list, not null; the check is an ASSERT
    // because the next line reads through the pointer.
    ASSERT_TRUE(tree->getRoot()->children);
    EXPECT_EQ(tree->getRoot()->children->getSize(), 0);

    file("plain");
    tree->setRoot(str(p("plain")));
    EXPECT_EQ(rows(), (Names{"plain"}));

    // The target is relative to the link's own folder, where "nowhere" doesn't exist. A dangling
    // link counts as a file, while a link to a folder is followed and counts as a folder.
    ASSERT_EQ(symlink("nowhere", p("broken").c_str()), 0);
    folder("real");
    ASSERT_EQ(symlink("real", p("linked").c_str()), 0);
    openRoot();
    EXPECT_FALSE(node("broken")->isDirectory);
    EXPECT_TRUE(node("linked")->isDirectory);

    // Roots named by their whole path.
    for (const char* whole : {"/", "Nowhere:"}) {
        tree->setRoot(str(whole));
        EXPECT_EQ(text(tree->getRoot()->name), whole);
    }
}

TEST_F(FolderTreeListing, RepositoriesAreFoundDownToTheScanDepth) {
    for (const char* name : {".git", "l1", "l1/.git", "l1/l2", "l1/l2/l3", "l1/l2/l3/.git", "l1/l2/l3/l4",
                             "l1/l2/l3/l4/.git"})
        folder(name);
    struct Case {
        int32_t depth;
        Names found;
    };
    // The root is depth 0 and the limit is inclusive: with 3, l3 at depth 3 is reported. l1/l2 is
    // within reach but has no ".git", and l4 has one but lies at depth 4.
    const std::vector<Case> cases = {
        {0, {"repo <ws>"}},
        {3, {"repo <ws>", "repo l1", "repo l1/l2/l3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        calls.clear();
        tree->gitRepoScanDepth = c.depth;
        openRoot();
        for (const char* name : {"l1", "l1/l2", "l1/l2/l3"}) tree->loadChildren(node(name));
        EXPECT_EQ(calls, c.found);
        EXPECT_TRUE(tree->getRoot()->isRepo);
        EXPECT_EQ(node("l1")->isRepo, c.depth >= 1);
        // Loading l3 has put l4 in the tree, so the node exists; it stays unmarked because of its
        // depth, not for want of a ".git" folder.
        EXPECT_FALSE(node("l1/l2/l3/l4")->isRepo);
        tree->rebuild();
        EXPECT_EQ(label(0)->textPen, 13);
        EXPECT_EQ(label(rowOf("l1"))->textPen, c.depth >= 1 ? 13 : 12);
    }
    EXPECT_FALSE(FolderTreeView::isRepoFolder(nullptr));
    EXPECT_FALSE(FolderTreeView::isRepoFolder(str("")));
    file("l1/l2/.git");  // a file is no repository
    EXPECT_FALSE(FolderTreeView::isRepoFolder(str(p("l1/l2"))));
}

TEST_F(FolderTreeListing, RowsIndentAndColourByKindAndCallTheHostsCallbacks) {
    folder("src");
    file("main.c");
    openRoot();
    Vx::Uix::Label* dir = label(rowOf("src"));
    Vx::Uix::Label* doc = label(rowOf("main.c"));
    EXPECT_EQ(label(0)->padding->left, 0);
    EXPECT_EQ(dir->padding->left, 10);
    EXPECT_EQ(doc->padding->left, 20);
    EXPECT_EQ(doc->padding->top, 2);
    EXPECT_EQ(doc->padding->bottom, 2);
    EXPECT_EQ(dir->textPen, 12);
    EXPECT_EQ(doc->textPen, 11);
    // No icon strips in the tests: no chevron, and the menu button is a text.
    EXPECT_TRUE(dir->leadingBitmap.isNull());
    EXPECT_EQ(text(dir->trailingText), "[...]");
    EXPECT_TRUE(dir->hoverEnabled);

    struct Case {
        const char* row;
        const char* action;
        const char* call;
    };
    // A plain click on src is absent because it opens the folder in the tree and calls none of
    // these callbacks. On a file, the secondary click and the menu button lead to the same
    // callback.
    const std::vector<Case> cases = {
        {"main.c", "click", "open main.c"},         {"main.c", "menu", "file menu main.c"},
        {"main.c", "secondary", "file menu main.c"}, {"src", "menu", "folder menu src"},
        {"src", "secondary", "command line src"},
    };
    for (const Case& c : cases) {
        calls.clear();
        int32_t row = rowOf(c.row);
        std::string action = c.action;
        bool handled = action == "click"  ? click(row)
                       : action == "menu" ? menuButton(row)
                                          : secondaryClick(row);
        EXPECT_TRUE(handled);
        EXPECT_EQ(calls, Names{c.call}) << c.row << " " << c.action;
    }
    // Unset callbacks count as handled.
    calls.clear();
    // The rows are not built again after this, so their handlers must look up the tree's callback
    // at the time of the click; a copy taken when the row was made would still record a call.
    tree->onOpenFile = nullptr;
    tree->onFileMenu = nullptr;
    tree->onFolderSecondaryClick = nullptr;
    EXPECT_TRUE(click(rowOf("main.c")));
    EXPECT_TRUE(secondaryClick(rowOf("main.c")));
    EXPECT_TRUE(secondaryClick(rowOf("src")));
    EXPECT_TRUE(calls.empty());
}

TEST_F(FolderTreeListing, AClickInTheWindowOpensAFolderAndLaysTheNewRowsOut) {
    folder("src");
    file("src/a.c");
    openRoot();
    showInWindow();
    clickRow(rowOf("src"));
    ASSERT_EQ(rows(), (Names{"ws", " src", "   a.c"}));
    // clickRow() lays the window out before its click, not after, and nothing here does so either.
    // The rectangles are therefore right only if opening the folder led to a layout of the new
    // rows.
    Ref<Vx::Uix::Rectangle> srcRect = tree->getChildren()->get(1)->computeWindowRect();
    Ref<Vx::Uix::Rectangle> fileRect = tree->getChildren()->get(2)->computeWindowRect();
    EXPECT_GT(fileRect->height, 0);
    EXPECT_GE(fileRect->y, srcRect->y + srcRect->height);
    // This click goes by position, so it reaches a.c only if the new row is really where its
    // rectangle says and doesn't lie under another one.
    clickRow(rowOf("a.c"));
    EXPECT_EQ(calls, Names{"open src/a.c"});
}

}  // namespace
}  // namespace FolderTreeTest
