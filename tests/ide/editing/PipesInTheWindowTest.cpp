// Named pipes where the IDE writes and reads, as one agent command leaves them ("rm f; mkfifo
// f"), met through the window with the real menu strip: every writer refuses the pipe with
// what it is and puts no byte into it, every reader refuses it too, nothing waits on it, and
// the tab keeps its text and its mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/git/RepoRegistry.h"
#include "ide/program/MainLoop.h"
#include "tests/ide/editing/DiffTabFixture.h"
#include "tests/support/PipeWatchdog.h"

namespace EditorWindowTest {
namespace {

namespace fs = std::filesystem;
using PipesInTheWindow = DiffTabFixture;

// Runs the call and gives back the message of the exception it raises, so a case that calls a
// store directly can be judged like one that reads a dialog. A call that returns normally gives
// "(no failure)", which holds none of the expected reasons, so a write that goes through fails its
// case.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "(no failure)";
}

TEST_F(PipesInTheWindow, NoWriterOrReaderWaitsOnAPipeAndTheTabKeepsItsText) {
    settings->workspaceFolder = str(repo);
    const std::string pipeReason = "is a named pipe, not a regular file";
    const std::string writeReason = "it is a named pipe, not a regular file";
    // The pipes for repos.json, menus.json and index.json need their folders beforehand, since
    // making a pipe makes no parent folder.
    fs::create_directories(repo + "/.dovra/ai-sessions");
    // One round of the loop: `before` runs while the path is still a plain file or nothing, then
    // the pipe takes its place, `act` runs against it, and `after` looks at the tab while the pipe
    // is still there. A null `before` or `after` is skipped. An empty `said` demands silence;
    // other values need only be part of what was said.
    struct Case {
        const char* what;
        std::string path;                  // where the pipe goes
        std::function<void()> before;      // with the file still in place
        std::function<std::string()> act;  // what the user does; what the IDE says
        std::string said;
        std::function<void()> after;       // what stays as it was
    };
    const std::string a = repo + "/a.c", b = repo + "/b.c", opened = repo + "/opened.c", d = repo + "/d.c";
    const Case cases[] = {
        {"Save", a,
         [&] {
             spit(a, "int a;\n");
             openEditor(a);
             type("x");
         },
         [&] {
             ctrl(SDLK_s);
             // The text is read before the answer, because OK closes the alert and no dialog may
             // be left when the act is over.
             std::string shown = question();
             answer("OK");
             return shown;
         },
         "Could not save " + a + ": Failed to replace file '" + a + "': " + writeReason,
         [&] {
             EXPECT_EQ(text(a), "xint a;\n");
             EXPECT_TRUE(dirty(a));
         }},
        {"the diff tab's save", util, [&] { ASSERT_TRUE(openDiffTab("util.c")); type("y"); },
         [&] {
             ctrl(SDLK_s);
             std::string shown = question();
             answer("OK");
             return shown;
         },
         writeReason,
         [&] {
             EXPECT_TRUE(dirty(diffId));
             RiDir::DiffView* view = clickIntoDiff(diffId);
             // A failed ASSERT leaves this lambda only, not the test, but that is enough to keep a
             // null view from being used below.
             ASSERT_TRUE(view);
             EXPECT_EQ(workLines(*view)[0], "yint a;");
         }},
        {"the disk look at a clean tab", b,
         [&] {
             spit(b, "int b;\n");
             openEditor(b);
         },
         [&] {
             // With the last look set back to 0, the pass below takes the disk look as due,
             // without the test having to wait for it.
             RiDir::MainLoop::lastPeriodicLookMs = 0;
             RiDir::MainLoop::runPass(*window);
             clickTab(b);
             return question();
         },
         "",
         [&] {
             EXPECT_EQ(text(b), "int b;\n");
             EXPECT_FALSE(dirty(b));
         }},
        {"a click in the tree", opened, nullptr,
         [&] {
             ctx->openPathAction(str(opened));
             std::string shown = question();
             answer("OK");
             return shown;
         },
         "Could not open " + opened + ": " + opened + " " + pipeReason,
         [&] { EXPECT_LT(ctx->tabBar->indexOf(str(opened)), 0); }},
        {"the diff tab's read of its work file", d, [&] { commit("d.c", "int d;\n"); },
         [&] {
             openDiff(str(repo), str("d.c"));
             settle();
             return std::string();
         },
         "",
         [&] {
             RiDir::DiffView* view = nullptr;
             // The assignment does two jobs: it keeps the view that was found and is the visitor's
             // return value. If none is found, `view` stays null and the ASSERT stops there.
             find<RiDir::DiffView>(ctx->pagesByTab->get(str("gitdiff:::" + d)).get(), [&](auto* v) { return view = v; });
             ASSERT_TRUE(view);
             EXPECT_FALSE(view->editable);
         }},
        {"the repository list", repo + "/.dovra/repos.json", nullptr,
         [&] {
             // The call gives nothing to compare, so this case rests on the loop's own checks: no
             // wait, no bytes, a pipe still in place and no dialog.
             RiDir::RepoRegistry::noteRepo(str(repo), str(repo + "/sub"));
             return std::string();
         },
         "", nullptr},
        {"the workspace menus", repo + "/.dovra/menus.json", nullptr,
         [&] {
             auto menus = make<RiDir::WorkspaceMenus>(str(repo));
             menus->menus->add(make<RiDir::WorkspaceMenu>(str("Build"), str("make"), str("")));
             // Only the save is wrapped, so an exception while the menu is built is not taken for
             // the refusal.
             return failureOf([&] { menus->save(); });
         },
         writeReason, nullptr},
        {"the chat store", repo + "/.dovra/ai-sessions/index.json", nullptr,
         [&] {
             auto sessions = make<RiDir::ChatSessionStore::SessionList>();
             sessions->add(make<RiDir::ChatSession>(str("s1"), str("s1"), str("openai"), str("gpt-4o")));
             return failureOf([&] { RiDir::ChatSessionStore::saveIndex(sessions); });
         },
         writeReason, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        // A pipe cannot be made over an existing name. Where no file was there, as with opened.c,
        // remove just returns false.
        fs::remove(c.path);
        VxTest::PipeWatchdog pipe(c.path);
        ASSERT_TRUE(pipe.made());
        std::string said;
        // The act's answer leaves through the captured `said`; the watchdog's findings are read
        // once run has returned.
        pipe.run([&] { said = c.act(); });
        EXPECT_FALSE(pipe.waited) << "the IDE waited on the pipe";
        EXPECT_EQ(pipe.received, "") << "bytes went into the pipe";
        // A writer that renames a new file over the path would send no bytes and never wait, so
        // the two checks above would pass; this one catches it.
        EXPECT_TRUE(pipe.stillAPipe());
        // Silence needs a comparison of its own: find("") matches at 0 in every string, so the
        // search below would accept any alert.
        if (c.said.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // A dialog left open would take the keys and clicks of the next case.
        EXPECT_EQ(topDialog(), nullptr);
        if (c.after) c.after();
    }
}

}  // namespace
}  // namespace EditorWindowTest
