// The diff view and page: editing steps on the working side, saving that gives the file back
// its own line ends and bytes through the replace-file path, a deleted working file shown as
// such, the tab id and title, and Ctrl+S and typing through the window with the IDE's menu
// strip and in-window menu bar installed: Home, End and their Ctrl forms, a renamed file
// compared with its old name's HEAD text, and edits of a large file that leave the diff to the
// worker while the rows stay a true alignment.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ide/editing/TextFileFormat.h"
#include "ide/editing/UnsavedWork.h"
#include "ide/git/DiffView.h"
#include "ide/apps/IdeTasks.h"
#include "ide/git/GitHelper.h"
#include "ide/git/LineDiff.h"
#include "ide/git/RepositoryTurns.h"
#include "tests/ide/git/GitRepoFixture.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/menu/MenuBar.h"

namespace DiffViewTests {
namespace {

using GitTest::str;
using RiDir::DiffLine;
using RiDir::DiffView;
using RiDir::Program;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
namespace H = VxTest::Headless;

std::vector<std::string> work(const DiffView& view) {
    std::vector<std::string> out;
    for (auto& line : *view.workLines) out.push_back(line->toStdString());
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(DiffViewEditing, StepsOnTheWorkingSide) {
    auto view = make<DiffView>();
    view->editable = true;
    view->setDiffSource(str("a\nb\n"), String::empty());
    EXPECT_EQ(work(*view), (std::vector<std::string>{""}));  // an empty file still has a line to type on
    view->insertCharAt('x');
    EXPECT_EQ(work(*view), (std::vector<std::string>{"x"}));

    view->setDiffSource(str("h\n"), str("hello world\nabc\n"));
    view->caretCol = 5;
    view->splitLineAt();
    EXPECT_EQ(work(*view), (std::vector<std::string>{"hello", " world", "abc", ""}));
    EXPECT_EQ(view->caretLine, 1);
    EXPECT_EQ(view->caretCol, 0);
    view->backspaceAt();  // joins at the caret
    EXPECT_EQ(work(*view), (std::vector<std::string>{"hello world", "abc", ""}));
    EXPECT_EQ(view->caretCol, 5);
    view->caretLine = 0;
    view->caretCol = 0;
    view->backspaceAt();  // at the start of the first line: nothing
    EXPECT_EQ(work(*view), (std::vector<std::string>{"hello world", "abc", ""}));
    view->caretCol = 10;
    view->caretDown();
    EXPECT_EQ(view->caretCol, 3);
    view->caretRight();
    EXPECT_EQ(view->caretLine, 2);
    view->caretLeft();
    EXPECT_EQ(view->caretLine, 1);
    EXPECT_EQ(view->caretCol, 3);
    // Rows follow every edit: the working lines always rebuild from the right side.
    std::vector<std::string> right;
    for (auto& row : *view->rows)
        if (row->rightKind != DiffLine::KIND_NONE) right.push_back(row->rightText->toStdString());
    EXPECT_EQ(right, work(*view));
    EXPECT_EQ(DiffView::gutterWidth(8.0, 9), 16.0);
    EXPECT_EQ(DiffView::gutterWidth(8.0, 10), 24.0);
    EXPECT_EQ(DiffView::truncate(str("abcdef"), 30.0, 8.0)->toStdString(), "abc");
    EXPECT_EQ(DiffView::truncate(str("abcdef"), 7.0, 8.0)->toStdString(), "");
}

// A column title longer than its column (a side that cannot be read, and why) is cut at the
// column's edge: neither title is written over the other's column or the scrollbar.
TEST(DiffViewEditing, EachHeaderTitleKeepsToItsColumn) {
    const std::string longText(200, 'x');
    auto header = make<RiDir::DiffHeaderView>(str("HEAD (" + longText + ")"), str("YOUR CHANGES (" + longText + ")"));
    header->width = 410;
    header->height = 20;
    auto g = make<Vx::Uix::Testing::RecordingGraphics>();
    Vx::Uix::ClipRect view;
    view.width = view.viewWidth = 410;
    view.height = view.viewHeight = 20;
    g->pushClipRect(view);
    header->paint(*g);
    const double divider = (410 - RiDir::DiffHeaderView::scrollbarWidth) / 2;
    std::vector<Vx::Uix::Testing::RecordingGraphics::Call> titles = g->callsOf("drawString");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_LE(titles[0].clip.x + titles[0].clip.width, divider);
    EXPECT_GT(titles[1].clip.x, divider);
    EXPECT_LE(titles[1].clip.x + titles[1].clip.width, 410 - RiDir::DiffHeaderView::scrollbarWidth);
}

class DiffSaving : public GitTest::GitRepoFixture {
protected:
    // The view as the page builds it over the file on disk.
    Ref<DiffView> open(const std::string& name) {
        Ref<String> text;
        auto format = RiDir::TextFileFormat::read(str(path(name)), text);
        auto view = make<DiffView>();
        view->editable = true;
        view->filePath = str(path(name));
        view->format = format;
        view->setDiffSource(String::empty(), text);
        return view;
    }
};

TEST_F(DiffSaving, LineEndsAndBytesStayAsTheFileHadThem) {
    struct Case {
        std::string bytes;
        std::string expected;  // after typing "!" at the start of the first line
    } cases[] = {
        {"one\r\ntwo\r\n", "!one\r\ntwo\r\n"},
        {"one\ntwo\r\nthree", "!one\ntwo\r\nthree"},
        {"caf\xe9\r\n\xff\xfe\n", "!caf\xe9\r\n\xff\xfe\n"},
        {"\xEF\xBB\xBFmark\n", "\xEF\xBB\xBF!mark\n"},
        {"last\r", "!last\r"},
        {"", "!"},
    };
    for (const Case& c : cases) {
        write("f.txt", c.bytes);
        Ref<DiffView> view = open("f.txt");
        ASSERT_TRUE(view->save());
        EXPECT_EQ(read("f.txt"), c.bytes) << "unchanged save";
        view->insertCharAt('!');
        ASSERT_TRUE(view->save()) << view->lastSaveError->toStdString();
        EXPECT_EQ(read("f.txt"), c.expected);
    }
    // A split line keeps the line end of the line it came from on both halves.
    write("g.txt", "ab\r\ncd\n");
    Ref<DiffView> view = open("g.txt");
    view->caretCol = 1;
    view->splitLineAt();
    ASSERT_TRUE(view->save());
    EXPECT_EQ(read("g.txt"), "a\r\nb\r\ncd\n");
}

TEST_F(DiffSaving, AFailedSaveKeepsTheEditsAndSaysWhy) {
    write("ro/f.txt", "x\n");
    ASSERT_EQ(chmod(path("ro/f.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(path("ro").c_str(), 0555), 0);
    Ref<DiffView> view = open("ro/f.txt");
    view->insertCharAt('y');
    if (geteuid() != 0) {
        EXPECT_FALSE(view->save());
        ASSERT_TRUE(view->lastSaveError);
        EXPECT_EQ(read("ro/f.txt"), "x\n");
        EXPECT_EQ(work(*view).front(), "yx");
    }
    chmod(path("ro").c_str(), 0755);
    view->filePath = nullptr;
    EXPECT_FALSE(view->save());  // no file: nothing happens
}

// The diff page in the IDE: the tab, the page and the keys as a user gives them.
class DiffPage : public MenusTest::MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        environment.emplace(scratch);
        settings->gitPath = str("git");
        bar = Vx::Uix::MenuBar::install(window);
        window->layout();
        Vx::Threading::TaskScheduler::handleMainTasks();
        H::drain(*window);
        openDiff = Program::makeOpenDiffAction(ctx);
        repo = scratch + "/repo";
        ASSERT_EQ(Vx::Lang::Process::run(str("mkdir -p '" + repo + "/src' && cd '" + repo +
                                             "' && git init -q . && printf 'one\\r\\ntwo\\r\\n' > src/main.c && "
                                             "printf 'gone\\n' > old.txt && git add . && git commit -qm c >/dev/null")),
                  0);
    }
    void TearDown() override {
        environment.reset();
        MenusFixture::TearDown();
    }
    RiDir::DiffHeaderView* headerOf(const std::string& tabId) {
        auto* panel = static_cast<Vx::Uix::Panel*>(ctx->pagesByTab->get(str(tabId)).get());
        auto* stack = static_cast<Vx::Uix::VStack*>(panel->getChild().get());
        return static_cast<RiDir::DiffHeaderView*>(stack->getChildren()->get(0).get());
    }
    DiffView* viewOf(const std::string& tabId) {
        Ref<Vx::Uix::View> page = ctx->pagesByTab->get(str(tabId));
        auto* panel = static_cast<Vx::Uix::Panel*>(page.get());
        auto* stack = static_cast<Vx::Uix::VStack*>(panel->getChild().get());
        return static_cast<DiffView*>(stack->getChildren()->get(1).get());
    }
    std::optional<GitTest::GitEnvironment> environment;
    Ref<Vx::Uix::MenuBar> bar;
    Vx::Lang::Function<bool(const Ref<String>&, const Ref<String>&)> openDiff;
    std::string repo;
};

TEST_F(DiffPage, TypingAndCtrlSThroughTheWindowKeepTheFilesLineEnds) {
    std::ofstream(repo + "/src/main.c", std::ios::binary) << "one\r\nTWO\r\n";
    openDiff(str(repo), str("src/main.c"));
    std::string id = "gitdiff:::" + repo + "/src/main.c";
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), id);
    DiffView* view = viewOf(id);
    ASSERT_TRUE(view->editable);
    // HEAD and the working copy compare line for line: the second line changed, the first not.
    ASSERT_EQ(view->rows->getSize(), 3);
    EXPECT_EQ(view->rows->get(0)->leftKind, DiffLine::KIND_SAME);
    EXPECT_EQ(view->rows->get(1)->leftKind, DiffLine::KIND_REMOVED);
    EXPECT_EQ(view->rows->get(1)->rightKind, DiffLine::KIND_ADDED);

    window->layout();
    window->repaint();
    Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
    // A click in the right half, past the end of the second row's text, puts the caret at that
    // line's end and takes the keys.
    H::click(*window, int(window->contentLeft() + r->x + r->width * 0.75),
             int(window->contentTop() + r->y + view->lineHeight() + 4));
    EXPECT_EQ(window->getKeyboardFocus().get(), view);
    H::key(*window, SDLK_END);  // already at the line's end
    H::type(*window, "X");
    // An unsaved edit marks the tab (closing it or quitting now asks); the save clears it.
    auto dirty = [&]() {
        for (const auto& tab : *ctx->tabBar->tabs)
            if (tab->id->toStdString() == id) return tab->dirty;
        return false;
    };
    EXPECT_TRUE(dirty());
    EXPECT_EQ(RiDir::UnsavedWork::unsavedTabs(ctx.get())->getSize(), 1);
    H::key(*window, SDLK_s, KMOD_LCTRL);
    EXPECT_FALSE(dirty());
    std::string saved = slurp(repo + "/src/main.c");
    EXPECT_EQ(saved, "one\r\nTWOX\r\n");

    // Opening it again replaces the page with a fresh one; still one tab.
    openDiff(str(repo), str("src/main.c"));
    EXPECT_NE(viewOf(id), view);
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), id);
}

TEST_F(DiffPage, ADeletedFileIsShownAsDeletedAndCannotBeEdited) {
    std::remove((repo + "/old.txt").c_str());
    openDiff(str(repo), str("old.txt"));
    std::string id = "gitdiff:::" + repo + "/old.txt";
    DiffView* view = viewOf(id);
    EXPECT_FALSE(view->editable);
    EXPECT_FALSE(view->filePath);
    ASSERT_EQ(view->rows->getSize(), 2);  // "gone" and the final empty line, both removed
    EXPECT_EQ(view->rows->get(0)->leftKind, DiffLine::KIND_REMOVED);
    EXPECT_EQ(view->rows->get(0)->rightKind, DiffLine::KIND_NONE);
    auto* panel = static_cast<Vx::Uix::Panel*>(ctx->pagesByTab->get(str(id)).get());
    auto* header = static_cast<RiDir::DiffHeaderView*>(
        static_cast<Vx::Uix::VStack*>(panel->getChild().get())->getChildren()->get(0).get());
    EXPECT_EQ(header->rightTitle->toStdString(), "YOUR CHANGES (deleted)");
    EXPECT_FALSE(std::ifstream(repo + "/old.txt").good());  // nothing wrote it back

    // A file only in the working copy shows every line as added; nothing happens without a path.
    std::ofstream(repo + "/added.txt") << "a\nb";
    openDiff(str(repo), str("added.txt"));
    DiffView* added = viewOf("gitdiff:::" + repo + "/added.txt");
    ASSERT_EQ(added->rows->getSize(), 2);
    EXPECT_EQ(added->rows->get(0)->leftKind, DiffLine::KIND_NONE);
    EXPECT_EQ(added->rows->get(1)->rightKind, DiffLine::KIND_ADDED);
    int32_t pages = ctx->pagesByTab->getSize();
    openDiff(str(repo), String::empty());
    openDiff(nullptr, str("x"));
    EXPECT_EQ(ctx->pagesByTab->getSize(), pages);
}

// While an agent command that can write the repository runs, the committed side cannot be read
// on the window's thread: no tab opens that would show every line as new, and an alert says why.
TEST_F(DiffPage, WhileAnAgentCommandCanWriteTheRepositoryNoDiffOpensAndTheAlertSaysWhy) {
    std::ofstream(repo + "/src/main.c", std::ios::binary) << "one\r\nTWO\r\n";
    const int32_t pages = ctx->pagesByTab->getSize();
    const int32_t layers = pane->getChildren()->getSize();
    {
        RiDir::RepositoryTurns::Command command({repo}, false);
        openDiff(str(repo), str("src/main.c"));
    }
    EXPECT_EQ(ctx->pagesByTab->getSize(), pages);
    ASSERT_EQ(pane->getChildren()->getSize(), layers + 1);
    EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(layers).get()).find(RiDir::RepositoryTurns::refusal(repo)),
              std::string::npos);
}

// Home and End go to the working line's ends, Ctrl+Home and Ctrl+End to the text's; the view
// has no selection, so with Shift they move the same. Keys go through the window.
TEST_F(DiffPage, HomeAndEndMoveTheCaretAsInAnEditorTab) {
    std::ofstream(repo + "/src/main.c", std::ios::binary) << "one\nTWO\nthree";
    openDiff(str(repo), str("src/main.c"));
    DiffView* view = viewOf("gitdiff:::" + repo + "/src/main.c");
    window->layout();
    window->repaint();
    Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
    H::click(*window, int(window->contentLeft() + r->x + r->width * 0.75),
             int(window->contentTop() + r->y + view->lineHeight() + 4));
    ASSERT_EQ(window->getKeyboardFocus().get(), view);
    ASSERT_EQ(view->caretLine, 1);
    struct Step {
        SDL_Keycode key;
        uint16_t mods;
        const char* typed;
        std::vector<std::string> lines;
    } steps[] = {
        {SDLK_HOME, KMOD_NONE, "<", {"one", "<TWO", "three"}},
        {SDLK_END, KMOD_NONE, ">", {"one", "<TWO>", "three"}},
        {SDLK_HOME, KMOD_LSHIFT, "[", {"one", "[<TWO>", "three"}},
        {SDLK_END, KMOD_LSHIFT, "]", {"one", "[<TWO>]", "three"}},
        {SDLK_HOME, KMOD_LCTRL, "{", {"{one", "[<TWO>]", "three"}},
        {SDLK_END, KMOD_LCTRL, "}", {"{one", "[<TWO>]", "three}"}},
        {SDLK_HOME, KMOD_LCTRL | KMOD_LSHIFT, "(", {"({one", "[<TWO>]", "three}"}},
        {SDLK_END, KMOD_LCTRL | KMOD_LSHIFT, ")", {"({one", "[<TWO>]", "three})"}},
    };
    for (auto& step : steps) {
        H::key(*window, step.key, step.mods);
        H::type(*window, step.typed);
        EXPECT_EQ(work(*view), step.lines) << step.typed;
    }
}

// A renamed file compares with the HEAD text of the name it came from.
TEST_F(DiffPage, ARenamedFileComparesWithItsOldName) {
    ASSERT_EQ(Vx::Lang::Process::run(str("cd '" + repo + "' && git mv old.txt new.txt && printf 'gone\\nmore\\n' > new.txt")), 0);
    openDiff(str(repo), str("new.txt"));
    DiffView* view = viewOf("gitdiff:::" + repo + "/new.txt");
    ASSERT_EQ(view->rows->getSize(), 3);
    EXPECT_EQ(view->rows->get(0)->leftText->toStdString(), "gone");
    EXPECT_EQ(view->rows->get(0)->leftKind, DiffLine::KIND_SAME);
    EXPECT_EQ(view->rows->get(1)->rightKind, DiffLine::KIND_ADDED);
    EXPECT_EQ(view->rows->get(1)->leftKind, DiffLine::KIND_NONE);
}

// The rows rebuild both sides exactly, unchanged rows hold equal lines, and each working line
// knows its row.
void expectTrueAlignment(const DiffView& view) {
    std::vector<std::string> left, right, head;
    std::vector<int32_t> rowOf;
    for (int32_t i = 0; i < view.rows->getSize(); i++) {
        const auto& row = view.rows->get(i);
        if (row->leftKind != DiffLine::KIND_NONE) left.push_back(row->leftText->toStdString());
        if (row->rightKind != DiffLine::KIND_NONE) right.push_back(row->rightText->toStdString()), rowOf.push_back(i);
        if (row->leftKind == DiffLine::KIND_SAME) {
            ASSERT_EQ(row->leftText->toStdString(), row->rightText->toStdString());
        }
    }
    for (auto& line : *view.headLines) head.push_back(line->toStdString());
    EXPECT_EQ(left, head);
    EXPECT_EQ(right, work(view));
    EXPECT_EQ(rowOf, view.workLineRows);
}

std::vector<std::string> shown(const Ref<RiDir::LineDiff::Rows>& rows) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const auto& r = rows->get(i);
        out.push_back(r->leftText->toStdString() + "|" + r->rightText->toStdString() + "|" +
                      std::to_string(r->leftKind) + std::to_string(r->rightKind));
    }
    return out;
}

// Typing in the diff of a large file does not diff on the main thread: the key patches the rows
// around the edit and the worker's full diff replaces them, only the one for the last edit. The
// worker is held until the keys are in, so nothing depends on how fast it is.
TEST_F(DiffPage, EditsOfALargeFileLeaveTheDiffToTheWorker) {
    std::string head, working;
    for (int i = 0; i < 40000; i++) {
        head += "line " + std::to_string(i) + "\n";
        working += (i % 7 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    std::ofstream(repo + "/big.txt", std::ios::binary) << head;
    ASSERT_EQ(Vx::Lang::Process::run(str("cd '" + repo + "' && git add big.txt && git commit -qm big >/dev/null")), 0);
    std::ofstream(repo + "/big.txt", std::ios::binary) << working;
    openDiff(str(repo), str("big.txt"));
    DiffView* view = viewOf("gitdiff:::" + repo + "/big.txt");
    ASSERT_FALSE(DiffView::recomputesInPlace(view->headLines->getSize(), view->workLines->getSize()));

    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    struct Release {
        std::shared_ptr<std::promise<void>> gate;
        ~Release() { gate->set_value(); }
    } release{gate};
    Vx::Threading::TaskScheduler::schedule(RiDir::IdeTasks::DIFF, [opened]() { opened.wait(); });

    window->layout();
    window->repaint();
    Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
    H::click(*window, int(window->contentLeft() + r->x + r->width * 0.75),
             int(window->contentTop() + r->y + view->lineHeight() + 4));
    ASSERT_EQ(view->caretLine, 1);
    H::type(*window, "X");  // "changed 1X" beside "line 1"
    EXPECT_TRUE(view->rowsPending);
    expectTrueAlignment(*view);
    H::key(*window, SDLK_HOME);
    H::key(*window, SDLK_RETURN);  // an empty line, then "changed 1X"
    expectTrueAlignment(*view);
    H::key(*window, SDLK_UP);
    H::key(*window, SDLK_UP);
    H::key(*window, SDLK_END);
    H::key(*window, SDLK_BACKSPACE);  // "line " and the 0 gone
    H::key(*window, SDLK_DOWN);
    H::key(*window, SDLK_BACKSPACE);  // the empty line joins the first
    expectTrueAlignment(*view);
    EXPECT_EQ(work(*view)[0], "line ");
    EXPECT_EQ(work(*view)[1], "changed 1X");
    EXPECT_TRUE(view->rowsPending);

    release.gate->set_value();
    release.gate = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return !view->rowsPending;
    }, 60000));
    expectTrueAlignment(*view);
    EXPECT_EQ(shown(view->rows), shown(RiDir::LineDiff::computeRowsLines(*view->headLines, *view->workLines)));
}

// A field of this process's status, in kilobytes.
int64_t statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    return -1;
}

// big.c committed as 3 KB of text and then NUL bytes up to 300 MB (git keeps it in a few hundred
// KB, so a hostile repository or archive carries it), its working copy small. The diff opens
// with the committed side refused as binary, saying why, and having read only its first bytes:
// the process's peak (reset before the click) grows by far less than the blob.
TEST_F(DiffPage, ACommittedVersionThatLooksBinaryIsRefusedHavingReadOnlyItsStart) {
    std::ofstream(repo + "/big.c", std::ios::binary) << std::string(3 << 10, 'x');
    std::filesystem::resize_file(repo + "/big.c", 300 << 20);
    ASSERT_EQ(Vx::Lang::Process::run(str("cd '" + repo + "' && git add big.c && git commit -qm big >/dev/null")), 0);
    std::ofstream(repo + "/big.c", std::ios::binary) << "int small;\n";
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = statusKilobytes("VmRSS:");
    openDiff(str(repo), str("big.c"));
    const int64_t growth = statusKilobytes("VmHWM:") - before;
    std::printf("[diff] the peak grew by %lld KB while the diff of a 300 MB committed version opened\n",
                static_cast<long long>(growth));
    EXPECT_LT(growth, 200 << 10);
    const std::string id = "gitdiff:::" + repo + "/big.c";
    ASSERT_TRUE(ctx->pagesByTab->containsKey(str(id)));
    EXPECT_EQ(headerOf(id)->leftTitle->toStdString(),
              "HEAD (cannot be read: " + RiDir::TextFileFormat::binaryReason()->toStdString() + ")");
    DiffView* view = viewOf(id);
    EXPECT_EQ(view->headLines->getSize(), 0);
    EXPECT_TRUE(view->editable);
}

// A git that says the committed version is 4 GiB and more (past what 32 bits count): it is
// refused by that size, and git is never asked for a byte of it.
TEST_F(DiffPage, ACommittedVersionLargerThanATabHoldsIsRefusedByItsSize) {
    const std::string asked = scratch + "/asked-for-the-bytes";
    const std::string standIn = scratch + "/stand-in-git";
    std::ofstream(standIn) << "#!/bin/sh\nfor a in \"$@\"; do\n  case \"$a\" in\n    -s) echo 4294967297; exit 0 ;;\n"
                              "    blob|show) touch '" + asked + "' ;;\n  esac\ndone\nexec git \"$@\"\n";
    ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
    settings->gitPath = str(standIn);
    std::ofstream(repo + "/src/main.c", std::ios::binary) << "one\r\nTWO\r\n";
    openDiff(str(repo), str("src/main.c"));
    const std::string id = "gitdiff:::" + repo + "/src/main.c";
    ASSERT_TRUE(ctx->pagesByTab->containsKey(str(id)));
    EXPECT_EQ(headerOf(id)->leftTitle->toStdString(),
              "HEAD (cannot be read: " + RiDir::TextFileFormat::tooLargeReason(4294967297)->toStdString() + ")");
    EXPECT_EQ(viewOf(id)->headLines->getSize(), 0);
    EXPECT_FALSE(std::filesystem::exists(asked));
}

}  // namespace
}  // namespace DiffViewTests
