// Real children on a pseudo-terminal, driven as the view drives them: raw-mode output in the
// grid, line-mode input with Backspace, arrow keys, Kill, the exit code 161 retry, the split
// UTF-8 character, the queue, the Git terminal's environment, output split between reads, a
// folder that is not there, and typing that leaves no trace.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "foundation/io/File.h"
#include "foundation/process/Process.h"
#include "ide/cli/CliApp.h"
#include "ide/cli/CommandPath.h"
#include "ide/program/Program.h"
#include "tests/ide/cli/CliSupport.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/view/KeyboardEvent.h"

namespace CliTest {
namespace {

using Vx::Uix::KeyboardEvent;

class PtyChildren : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        root = scratch.path();
        view = makeView();
        view->setWorkingDir(str(root));
    }
    void TearDown() override {
        if (view->running) view->killRunningChild();
        RiDir::CommandPath::forcedPlatform = nullptr;
        RiDir::Program::gitTerminal = nullptr;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(root + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return Vx::IO::File(str(root + "/" + name)).exists(); }
    bool hasLine(const std::string& wanted) const {
        for (const std::string& l : lines(*view))
            if (l == wanted) return true;
        return false;
    }
    void type(const std::string& text) {
        for (char c : text) view->rawModeKey(KeyboardEvent::Text, static_cast<unsigned char>(c));
    }

    VxTest::ScratchFolder scratch;
    std::string root;
    Ref<RiDir::CliView> view;
};

TEST_F(PtyChildren, TheGridPaintsWideCharactersColoursAndAHiddenCursor) {
    // The child keeps its terminal raw until it reads one key.
    view->execute(str("stty raw -echo; printf '\\033[?1049h\\033[?25l\\344\\270\\255x\\033[38;5;196m!\\033[0m'; head -c1 >/dev/null"));
    ASSERT_TRUE(pumpUntil([&] { return view->terminal && view->terminal->cellChar(0, 3) == U'!'; }));
    ASSERT_TRUE(view->rawMode());
    Vx::Uix::Testing::RecordingGraphics g;
    view->paint(g);
    const double cw = view->charWidth();
    bool wide = false, narrow = false, red = false;
    for (const auto& c : g.callsOf("drawString")) {
        if (c.text == "\xe4\xb8\xad") wide = c.args[0] == RiDir::CliView::padX;
        if (c.text == "x") narrow = c.args[0] == RiDir::CliView::padX + 2 * cw;
        if (c.text == "!") red = c.foregroundPen == RiDir::Pens::resolvePen(RiDir::AppPen::errorRed);
    }
    EXPECT_TRUE(wide);
    EXPECT_TRUE(narrow);
    EXPECT_TRUE(red);
    // The hidden cursor draws no caret, neither the focused block nor the outline.
    for (const char* op : {"fillRect", "drawLine"})
        for (const auto& c : g.callsOf(op)) EXPECT_NE(c.foregroundPen, view->caretPen) << op;
    type("q");
    ASSERT_TRUE(pumpUntilIdle(*view));
}

TEST_F(PtyChildren, RawModeOutputGoesToTheGridThenLinesReturn) {
    view->execute(str("stty raw -echo; printf '\\033[2J\\033[5;10Hhi'; sleep .3"));
    ASSERT_TRUE(pumpUntil([&] { return view->terminal && view->terminal->cellChar(4, 10) == U'i'; }));
    EXPECT_TRUE(view->rawMode());
    EXPECT_EQ(view->terminal->cellChar(4, 9), U'h');
    EXPECT_EQ(view->terminal->getCursorRow(), 4);
    EXPECT_EQ(view->terminal->getCursorCol(), 11);
    EXPECT_EQ(view->terminal->rows, view->gridRows());
    EXPECT_EQ(view->terminal->cols, view->gridCols());
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_FALSE(view->rawMode());
    // Raw output never reached the lines; the next command's output does.
    EXPECT_FALSE(hasLine("hi"));
    view->execute(str("echo after"));
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_TRUE(hasLine("after"));
}

TEST_F(PtyChildren, BackspaceErasesInALineModeRead) {
    view->execute(str("printf 'name? '; read x; echo \"got[$x]\""));
    ASSERT_TRUE(pumpUntil([&] { return !lines(*view).empty() && lines(*view).back() == "name? "; }));
    type("abd");
    view->rawModeKey(KeyboardEvent::Backspace, KeyboardEvent::BackspaceChar);
    type("c");
    view->rawModeKey(KeyboardEvent::Return, KeyboardEvent::ReturnChar);
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_TRUE(hasLine("got[abc]"));
    // The terminal's echo of the erase shows the line as it was typed.
    EXPECT_TRUE(hasLine("name? abc"));
}

TEST_F(PtyChildren, ArrowKeysSendCursorSequences) {
    const char* reader = "stty raw -echo; %s dd bs=1 count=3 2>/dev/null | od -An -tx1 > keys; sleep 5";
    struct Case {
        const char* setup;
        const char* sent;
    } cases[] = {{"", " 1b 5b 41"}, {"printf '\\033[?1h';", " 1b 4f 41"}};
    for (const Case& c : cases) {
        Vx::IO::File(str(root + "/keys")).deleteFile();
        char command[256];
        std::snprintf(command, sizeof command, reader, c.setup);
        view->execute(str(command));
        bool appMode = *c.setup != 0;
        ASSERT_TRUE(pumpUntil([&] {
            return view->rawMode() && (!appMode || (view->terminal && view->terminal->applicationCursorKeys()));
        }));
        view->rawModeKey(KeyboardEvent::CursorUp, 0);
        ASSERT_TRUE(pumpUntil([&] { return read("keys").size() >= 10; }));
        EXPECT_EQ(read("keys"), std::string(c.sent) + "\n") << c.setup;
        view->killRunningChild();
        EXPECT_FALSE(view->running);
    }
}

TEST_F(PtyChildren, KillEndsAChildThatIgnoresTerminateAndLeavesNoZombie) {
    view->execute(str("trap '' TERM; sleep 60 & echo $! > grandchild; echo $$ > child; while :; do sleep 1; done"));
    ASSERT_TRUE(pumpUntil([&] { return exists("child") && exists("grandchild") && !read("child").empty() &&
                                       !read("grandchild").empty(); }));
    pid_t child = std::stoi(read("child"));
    pid_t grandchild = std::stoi(read("grandchild"));
    EXPECT_TRUE(view->hasRunningChild());
    view->killRunningChild();
    EXPECT_FALSE(view->running);
    EXPECT_FALSE(view->hasRunningChild());
    // Reaped, not a zombie: the process id is gone at once; the grandchild goes with the group.
    EXPECT_NE(kill(child, 0), 0);
    EXPECT_TRUE(VxTest::waitUntil([&] { return kill(grandchild, 0) != 0; }));
}

TEST_F(PtyChildren, ExitCode161RunsAgainInCaptureModeOnlyOnTheAmigaFamily) {
    for (const char* platform : {"linux-x64", "amigaos"}) {
        RiDir::CommandPath::forcedPlatform = str(platform);
        Vx::IO::File(str(root + "/count")).deleteFile();
        view->execute(str("echo run >> count; exit 161"));
        ASSERT_TRUE(pumpUntilIdle(*view));
        EXPECT_EQ(read("count"), std::string(platform) == "amigaos" ? "run\nrun\n" : "run\n") << platform;
    }
}

TEST_F(PtyChildren, ACharacterSplitBetweenReadsArrivesWhole) {
    view->execute(str("printf 'caf\\303'; sleep .3; printf '\\251 ok\\n'"));
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_TRUE(hasLine("caf\xc3\xa9 ok"));
}

TEST_F(PtyChildren, CommandsQueueBehindARunningChild) {
    view->execute(str("sleep .3; echo first"));
    view->execute(str("echo second"));
    EXPECT_TRUE(hasLine(view->prompt->toStdString() + "echo second   [queued]"));
    view->executeInteractive(str("echo refused"));
    EXPECT_EQ(lines(*view).back(), "[err] another interactive command is still running]");
    ASSERT_TRUE(pumpUntil([&] { return hasLine("second"); }));
    ASSERT_TRUE(pumpUntilIdle(*view));
    std::vector<std::string> l = lines(*view);
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    EXPECT_LT(at("first"), at(view->prompt->toStdString() + "echo second"));
    EXPECT_LT(at(view->prompt->toStdString() + "echo second"), at("second"));
    EXPECT_FALSE(hasLine("refused"));
}

TEST_F(PtyChildren, TheGitTerminalRunsGitWithoutPagerOrPrompt) {
    Ref<RiDir::CliApp> git = RiDir::Program::ensureGitTerminal();
    EXPECT_EQ(git.get(), RiDir::Program::ensureGitTerminal().get());
    EXPECT_EQ(git->title->toStdString(), "GitCLI");
    git->cli->width = 400;
    git->cli->height = 200;
    git->setWorkingDir(str(root));
    git->execute(str("echo \"$GIT_PAGER/$GIT_TERMINAL_PROMPT\""));
    ASSERT_TRUE(pumpUntilIdle(*git->cli));
    std::vector<std::string> l = lines(*git->cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "cat/0"), l.end());
}

TEST_F(PtyChildren, TypingPrintsNothing) {
    view->execute(str("read x; echo \"got ${#x}\""));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    type("s3cret\r");
    bool ended = pumpUntilIdle(*view);
    std::string trace = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(hasLine("got 6"));
    // What is typed may be a password; no key and no read of the child's output is traced.
    EXPECT_EQ(trace, "");
}

// Output that a later read continues: a tab, a NUL, an escape sequence and a character cut
// between reads, and bytes that are not UTF-8.
TEST_F(PtyChildren, OutputSplitBetweenReadsIsShownWhole) {
    view->execute(str("printf 'a\\tb'; sleep .3; printf 'c\\n'; printf 'x\\0y\\nz\\n'; "
                      "printf '\\033[3'; sleep .3; printf '1mred\\033[0m\\n'; printf 'caf\\303'; sleep .3; "
                      "printf '\\251 \\377!\\n'"));
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_TRUE(hasLine("a       bc"));
    EXPECT_TRUE(hasLine("xy"));
    EXPECT_TRUE(hasLine("z"));
    EXPECT_TRUE(hasLine("red"));
    EXPECT_TRUE(hasLine("caf\xc3\xa9 \xef\xbf\xbd!"));
}

// One line of output without a line feed, long enough to be kept out of the history while it
// grows: the rows follow it pass by pass, and the history gets it whole, overwritten as a
// terminal shows it.
TEST_F(PtyChildren, ALongLineWithoutALineFeedArrivesWhole) {
    view->execute(str("head -c 300000 /dev/zero | tr '\\0' x; read go; printf '\\rab\\033[K'"));
    // The rows as each paint brings them up to date, until the whole line is in.
    ASSERT_TRUE(pumpUntil([&] { return view->totalVisualRows() > 0 && view->rowEnd->getLast() == 300000; }));
    const int32_t grown = view->totalVisualRows();
    view->markVisualRowsDirty();
    EXPECT_EQ(view->totalVisualRows(), grown);
    type("\r");
    ASSERT_TRUE(pumpUntilIdle(*view));
    std::vector<std::string> l = lines(*view);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], std::string(300000, 'x'));
    EXPECT_EQ(l.back(), "ab");
}

// Past its bound a line without end goes on in lines of its own, through a real terminal as
// through a chunk: nothing is lost and no line grows past the bound.
TEST_F(PtyChildren, ALineWithoutEndGoesOnInLinesOfItsOwn) {
    const int32_t max = RiDir::CliView::maxLineUnits;
    view->execute(str("head -c " + std::to_string(2 * max + 100) + " /dev/zero | tr '\\0' y"));
    ASSERT_TRUE(pumpUntilIdle(*view));
    std::vector<std::string> l = lines(*view);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], std::string(max, 'y'));
    EXPECT_EQ(l[l.size() - 2], std::string(max, 'y'));
    EXPECT_EQ(l.back(), std::string(100, 'y'));
}

// A Workspace entry whose folder is not made yet (a build folder before the first configure)
// shows why it did not run, and nothing runs in the IDE's own folder instead.
TEST_F(PtyChildren, ACommandInAMissingFolderRunsNothing) {
    const std::string missing = root + "/build";
    view->setWorkingDir(str(missing));
    view->execute(str("pwd; touch ran"));
    ASSERT_TRUE(pumpUntilIdle(*view));
    EXPECT_TRUE(hasLine("cannot enter the folder \"" + missing + "\": No such file or directory"));
    EXPECT_FALSE(exists("ran"));
    EXPECT_FALSE(Vx::IO::File(str("ran")).exists());
}

}  // namespace
}  // namespace CliTest
