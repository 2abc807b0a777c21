// Saves as a user meets them in the IDE's window with the real menu strip, in a text tab and in
// a diff tab: a file whose lines end some in CR LF and some in LF keeps every line's end as
// typing, joining and splitting lines go on; a file the user may not write is not written; and
// a link put in the file's place (by another program, an agent's command) never leads the save
// elsewhere unasked, nor makes a file at the end of a link to nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ide/program/MainLoop.h"
#include "tests/ide/editing/DiffTabFixture.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/UserWhoIsNotRoot.h"

namespace EditorWindowTest {
namespace {

namespace fs = std::filesystem;
using SavesInTheWindow = DiffTabFixture;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(SavesInTheWindow, EveryLineOfAMixedEndsFileKeepsItsOwnEnd) {
    const std::string path = pathOf("mixed.c");
    spit(path, "int a;\r\nint b;\nint c;\r\n");
    openEditor(path);
    struct Step {
        const char* what;
        std::function<void()> keys;
        std::string saved;
    };
    const Step steps[] = {
        {"End and a letter on a CR LF line", [&] { H::key(*window, SDLK_END); type("X"); },
         "int a;X\r\nint b;\nint c;\r\n"},
        {"the next line joined to it", [&] { H::key(*window, SDLK_DOWN); H::key(*window, SDLK_HOME);
                                              H::key(*window, SDLK_BACKSPACE); settle(); },
         "int a;Xint b;\nint c;\r\n"},
        {"a line break typed at the end of a CR LF line", [&] { H::key(*window, SDLK_DOWN); H::key(*window, SDLK_END);
                                                                 H::key(*window, SDLK_RETURN); type("d"); },
         "int a;Xint b;\nint c;\r\nd\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.keys();
        ctrl(SDLK_s);
        EXPECT_EQ(question(), "");
        EXPECT_FALSE(dirty(path));
        EXPECT_EQ(slurp(path), step.saved);
    }
}

// A link put in the place of the file a tab holds, after the tab read it: to nothing outside
// the workspace, it is refused (nothing is made there); to a file outside, the user is asked
// with the place named, and a clean tab does not read what it names; to a file inside, it is a
// changed file like any other. A link the user
// opened the file through leads the saves as before.
TEST_F(SavesInTheWindow, ASaveNeverFollowsALinkPutInTheFilesPlaceUnasked) {
    settings->workspaceFolder = str(repo);
    const std::string outside = scratch + "/outside";
    fs::create_directories(outside);
    const std::string real = fs::canonical(outside).string();
    auto swap = [](const std::string& path, const std::string& target) {
        fs::remove(path);
        fs::create_symlink(target, path);
    };
    struct Case {
        const char* what;
        bool diff;
        std::string target;   // what the link names; "" for no swap
        bool clean;           // the tab has nothing unsaved when the link comes
        std::string said;     // in the alert or question
        const char* answer;
        std::string there;    // the target afterwards ("-": does not exist)
        bool marked;
    };
    spit(outside + "/notes.txt", "notes\n");
    spit(outside + "/secret.txt", "secret\n");
    spit(repo + "/other.c", "other\n");
    const Case cases[] = {
        {"a link to nothing outside", false, outside + "/.profile", false,
         "is a link to " + real + "/.profile, which does not exist", "OK", "-", true},
        {"a link to nothing outside, in the diff tab", true, outside + "/.bashrc", false,
         "is a link to " + real + "/.bashrc, which does not exist", "OK", "-", true},
        {"a link to a file outside, not saved", false, outside + "/notes.txt", false,
         "now leads to " + real + "/notes.txt, outside the workspace", "Cancel", "notes\n", true},
        {"a link to a file outside, saved there", false, outside + "/notes.txt", false,
         "now leads to " + real + "/notes.txt, outside the workspace", "Save There", "Aint x;\n", false},
        {"a link to a file outside, in the diff tab", true, outside + "/notes.txt", false,
         "now leads to " + real + "/notes.txt, outside the workspace", "Cancel", "Aint x;\n", true},
        {"a clean tab when a link is put in its file's place", false, outside + "/secret.txt", true,
         "now leads to " + real + "/secret.txt, outside the workspace", "Cancel", "secret\n", true},
        {"a link to a file inside", false, repo + "/other.c", false, "changed on disk", "Overwrite", "Aint x;\n",
         false},
    };
    // A save refused at the end of a link to nothing makes nothing where the link leads, not
    // even a temporary file for a moment.
    VxTest::FolderWatch watch(outside);
    ASSERT_TRUE(watch.watching());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch.made();
        const std::string name = "f" + std::to_string(n++) + ".c";
        const std::string path = c.diff ? commit(name, "int x;\n") : repo + "/" + name;
        std::string id = path;
        if (c.diff) {
            ASSERT_TRUE(openDiffTab(name));
            id = "gitdiff:::" + path;
        } else {
            spit(path, "int x;\n");
            openEditor(path);
        }
        if (!c.clean) type("A");
        swap(path, c.target);
        if (c.clean) {
            RiDir::MainLoop::lastPeriodicLookMs = 0;
            RiDir::MainLoop::runPass(*window);
            EXPECT_NE(question().find("was replaced by a link to " + real + "/secret.txt: the tab keeps its text"),
                      std::string::npos)
                << question();
            answer("OK");
            ASSERT_EQ(text(path), "int x;\n") << "the clean tab reads nothing through the link";
            RiDir::MainLoop::lastPeriodicLookMs = 0;
            RiDir::MainLoop::runPass(*window);
            EXPECT_EQ(question(), "") << "the link is told of once";
            type("A");
        }
        ctrl(SDLK_s);
        EXPECT_NE(question().find(c.said), std::string::npos) << question();
        answer(c.answer);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(fs::exists(c.target) ? slurp(c.target) : "-", c.there);
        if (c.there == "-") {
            EXPECT_EQ(watch.made(), std::vector<std::string>{}) << "made outside the workspace";
        }
        EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
        EXPECT_EQ(dirty(id), c.marked);
    }
    EXPECT_EQ(slurp(outside + "/secret.txt"), "secret\n");

    // The link to nothing comes while a question about the save is open (another program wrote
    // the file; the agent's command then swaps it): the answer's write is refused, and nothing,
    // not even the writer's temporary file, is made where the link leads.
    const std::string raced = repo + "/raced.c";
    spit(raced, "int r;\n");
    openEditor(raced);
    type("A");
    spit(raced, "int theirs;\n");
    ctrl(SDLK_s);
    ASSERT_NE(question().find("changed on disk"), std::string::npos) << question();
    swap(raced, outside + "/.login");
    watch.made();
    answer("Overwrite");
    EXPECT_NE(question().find("Could not save " + raced + ": it is a link to " + real + "/.login, which does not exist"),
              std::string::npos)
        << question();
    answer("OK");
    EXPECT_EQ(watch.made(), std::vector<std::string>{}) << "made outside the workspace";
    EXPECT_FALSE(fs::exists(outside + "/.login"));
    EXPECT_TRUE(dirty(raced));

    // The user's own link: the tab read the file through it, and saves through it unasked.
    spit(outside + "/lib.c", "lib\n");
    fs::create_symlink(outside + "/lib.c", repo + "/lib.c");
    openEditor(repo + "/lib.c");
    type("A");
    ctrl(SDLK_s);
    EXPECT_EQ(question(), "");
    EXPECT_EQ(slurp(outside + "/lib.c"), "Alib\n");
    EXPECT_TRUE(fs::is_symlink(repo + "/lib.c"));
    EXPECT_FALSE(dirty(repo + "/lib.c"));
}

// A tab whose file went with its folder (an agent's "rm -r sub"): the save asks as for a
// deleted file and makes the folder again beneath the workspace, through Ctrl+S and through
// Quit > Save alike. A folder outside the workspace is named in the question; a link to nothing
// outside in the folder's place is refused, and nothing is made where it leads.
TEST_F(SavesInTheWindow, SavingAFileWhoseFolderWasRemovedMakesTheFolderAgain) {
    settings->workspaceFolder = str(repo);
    const std::string outside = scratch + "/outside";
    struct Case {
        const char* what;
        std::string path;
        std::string removed;  // the folder taken away with the file
        std::string link;     // put in the folder's place ("" for none)
        std::string said;
        std::string there;    // the file afterwards ("-": not made)
    };
    const Case cases[] = {
        {"a folder beneath the workspace", repo + "/sub/c.c", repo + "/sub", "",
         "'c.c' was deleted. Save it again as " + repo + "/sub/c.c?", "Aint c;\n"},
        {"two folders deep", repo + "/deep/er/c.c", repo + "/deep", "",
         "'c.c' was deleted. Save it again as " + repo + "/deep/er/c.c?", "Aint c;\n"},
        {"a folder outside the workspace", outside + "/e/c.c", outside + "/e", "",
         "'c.c' was deleted, and its folder " + outside + "/e with it, outside the workspace. Make the folder again "
         "and save it as " + outside + "/e/c.c?",
         "Aint c;\n"},
        {"a link to nothing outside in the folder's place", repo + "/linked/c.c", repo + "/linked",
         outside + "/nowhere", "'c.c' was deleted. Save it again as " + repo + "/linked/c.c?", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(fs::path(c.path).parent_path());
        spit(c.path, "int c;\n");
        openEditor(c.path);
        type("A");
        fs::remove_all(c.removed);
        if (!c.link.empty()) fs::create_symlink(c.link, c.removed);
        ctrl(SDLK_s);
        EXPECT_EQ(question(), c.said);
        answer("Save");
        EXPECT_EQ(fs::exists(c.path) ? slurp(c.path) : "-", c.there);
        if (c.there == "-") {
            EXPECT_NE(question().find("Could not save " + c.path + ": "), std::string::npos) << question();
            EXPECT_NE(question().find("leads outside"), std::string::npos) << question();
            answer("OK");
            EXPECT_FALSE(fs::exists(c.link));
        }
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(dirty(c.path), c.there == "-");
        // Out of the way of the Quit below.
        if (dirty(c.path)) ctx->tabBar->closeTab(str(c.path));
    }

    // Quit > Save the same: the question about the deleted file, the folder made, the window gone.
    const std::string last = repo + "/gone/q.c";
    fs::create_directories(repo + "/gone");
    spit(last, "int q;\n");
    openEditor(last);
    type("B");
    fs::remove_all(repo + "/gone");
    ASSERT_TRUE(pick("Ostrel Dovra", "Quit"));
    settle();
    answer("Save");
    EXPECT_EQ(question(), "'q.c' was deleted. Save it again as " + last + "?");
    answer("Save");
    EXPECT_EQ(slurp(last), "Bint q;\n");
    EXPECT_FALSE(window->isOpen());
}

// A read-only file in a folder the user may write: the save is refused with the reason, the
// file keeps its bytes and its mode, the tab its text and its mark.
TEST_F(SavesInTheWindow, AReadOnlyFileIsNotWrittenForAUserWhoIsNotRoot) {
    VxTest::UserWhoIsNotRoot user;
    const std::string mine = user.folder() + "/mine";
    ASSERT_TRUE(fs::create_directories(mine));
    const std::string locked = mine + "/locked.c";
    spit(locked, "old\n");
    // A repository of its own in the user's folder, for the diff tab.
    repo = user.folder() + "/repo";
    ASSERT_EQ(Vx::Lang::Process::run(str("mkdir -p '" + repo + "' && cd '" + repo + "' && git init -q .")), 0);
    const std::string generated = commit("generated.c", "gen\r\n");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(chmod(generated.c_str(), 0444), 0);
    // Both tabs are open before the user takes over (git reads a repository only for its owner).
    openEditor(locked);
    ASSERT_TRUE(openDiffTab("generated.c"));
    ASSERT_TRUE(user.handOver(mine));
    ASSERT_TRUE(user.handOver(generated));
    ASSERT_EQ(lchown(repo.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);

    const std::string diffTab = "gitdiff:::" + generated;
    const std::string report = user.run([&] {
        std::string out;
        clickTab(locked);
        clickInto(ctx->editorsByTab->get(str(locked)).get());
        type("new ");
        ctrl(SDLK_s);
        out += "text tab: " + question() + (dirty(locked) ? " (marked) " : " (unmarked) ") + text(locked) + "\n";
        answer("OK");
        clickTab(diffTab);
        RiDir::DiffView* view = clickIntoDiff(diffTab);
        type("new ");
        ctrl(SDLK_s);
        out += "diff tab: " + question() + (dirty(diffTab) ? " (marked) " : " (unmarked) ") +
               (view ? view->workLines->get(0)->toStdString() : "?") + "\n";
        return out;
    });
    EXPECT_EQ(report, "text tab: Could not save " + locked + ": Failed to replace file '" + locked +
                          "': Permission denied (marked) new old\n\n"
                          "diff tab: The file was not saved: Failed to replace file '" + generated +
                          "': Permission denied (marked) new gen\n");
    EXPECT_EQ(slurp(locked), "old\n");
    EXPECT_EQ(slurp(generated), "gen\r\n");
    EXPECT_EQ(modeOf(locked), 0444u);
    EXPECT_EQ(modeOf(generated), 0444u);
}

}  // namespace
}  // namespace EditorWindowTest
