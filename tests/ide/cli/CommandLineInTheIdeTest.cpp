// The command line as a user meets it in the IDE: Tools > New CLI with the real menu strip and
// the in-window menu bar, keys through the window's own event drain; the Workspace menu's
// entries running in the Workspace terminal; the menus editor keeping a long command.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/io/StringFiles.h"
#include "foundation/process/Process.h"
#include "ide/cli/CommandPath.h"
#include "ide/cli/WorkspaceMenusApp.h"
#include "tests/ide/cli/CliSupport.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/SecretVariables.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/text/TextField.h"

namespace CliTest {
namespace {

namespace H = VxTest::Headless;

RiDir::CliView* findCli(Vx::Uix::View* view) {
    if (auto* cli = dynamic_cast<RiDir::CliView*>(view)) return cli;
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) return findCli(panel->getChild().get());
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (int32_t i = 0; i < group->getChildren()->getSize(); i++)
            if (RiDir::CliView* found = findCli(group->getChildren()->get(i).get())) return found;
    return nullptr;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CommandLineInTheIde : public MenusTest::MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        bar = Vx::Uix::MenuBar::install(window);
        window->layout();
        settle();
    }
    void settle() {
        Vx::Threading::TaskScheduler::handleMainTasks();
        H::drain(*window);
    }
    void clickInto(Vx::Uix::View* view) {
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        H::click(*window, int(window->contentLeft() + r->x) + 20, int(window->contentTop() + r->y) + 20);
    }
    void typeLine(const char* text) {
        H::type(*window, text);
        H::key(*window, SDLK_RETURN);
    }
    Ref<Vx::Uix::MenuBar> bar;
};

TEST_F(CommandLineInTheIde, NewCliRunsCdCompletionAndEcho) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    // The new command line takes the keys at once: typing goes to it, not to an editor.
    ASSERT_EQ(window->getKeyboardFocus().get(), cli);

    typeLine("cd /usr");
    EXPECT_EQ(cli->prompt->toStdString(), "/usr> ");
    H::type(*window, "ls incl");
    H::key(*window, SDLK_TAB);
    EXPECT_EQ(cli->input->toStdString(), "ls include/");
    EXPECT_EQ(window->getKeyboardFocus().get(), cli);  // Tab completes, it does not move the focus
    H::key(*window, SDLK_ESCAPE);
    for (int i = 0; i < 11; i++) H::key(*window, SDLK_BACKSPACE);
    EXPECT_EQ(cli->input->toStdString(), "");
    typeLine("echo hello");
    ASSERT_TRUE(pumpUntilIdle(*cli));
    std::vector<std::string> l = lines(*cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "/usr> echo hello"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "hello"), l.end());
    // Up recalls the line; Ctrl+A selects the output and Ctrl+C copies it.
    H::key(*window, SDLK_UP);
    EXPECT_EQ(cli->input->toStdString(), "echo hello");
    H::key(*window, SDLK_a, KMOD_LCTRL);
    H::key(*window, SDLK_c, KMOD_LCTRL);
    EXPECT_NE(window->pasteFromClipboard()->toStdString().find("hello"), std::string::npos);
    window->repaint();
}

// What the user types keeps the environment the user gave the IDE, secrets and all.
TEST_F(CommandLineInTheIde, TheUsersOwnCommandsKeepTheWholeEnvironment) {
    VxTest::SecretVariables secrets;
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    typeLine("printenv > typed.txt");
    ASSERT_TRUE(pumpUntilIdle(*cli));
    EXPECT_EQ(VxTest::SecretVariables::shown(slurp(scratch + "/typed.txt")), VxTest::SecretVariables::all);
}

// A tool folder of the settings whose name has a space and a ";": the tool typed by its bare
// name runs with its arguments, and no word of the folder's name runs as a command.
TEST_F(CommandLineInTheIde, AToolInAFolderWithASpaceRunsByItsName) {
    const std::string dir = scratch + "/tools dir;touch ran/bin";
    Vx::IO::File::createDirectories(str(dir));
    std::ofstream(dir + "/mytool") << "#!/bin/sh\nprintf '[%s]' \"$@\"; echo\n";
    ::chmod((dir + "/mytool").c_str(), 0755);
    settings->commandPaths->add(str(dir));
    RiDir::CommandPath::refresh();
    struct Forget {
        ~Forget() {
            RiDir::Settings::current->commandPaths->clear();
            RiDir::CommandPath::refresh();
        }
    } forget;
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    typeLine("mytool one two");
    ASSERT_TRUE(pumpUntilIdle(*cli));
    std::vector<std::string> l = lines(*cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "[one][two]"), l.end()) << ::testing::PrintToString(l);
    EXPECT_FALSE(Vx::IO::File(str(scratch + "/ran")).exists());
}

// A line longer than the panel's bound is shown in two lines, and Ctrl+A, Ctrl+C copy it back
// as the program printed it: one line.
TEST_F(CommandLineInTheIde, ACopyOfAnOverlongLineIsTheLineAsPrinted) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    const int32_t printed = RiDir::CliView::maxLineUnits + 5;
    std::ofstream(scratch + "/long.sh") << "head -c " << printed << " /dev/zero | tr '\\0' y; echo; echo done\n";
    typeLine("sh long.sh");
    ASSERT_TRUE(pumpUntilIdle(*cli));
    H::key(*window, SDLK_a, KMOD_LCTRL);
    H::key(*window, SDLK_c, KMOD_LCTRL);
    std::string copied = window->pasteFromClipboard()->toStdString();
    EXPECT_NE(copied.find("\n" + std::string(static_cast<size_t>(printed), 'y') + "\ndone"), std::string::npos)
        << copied.size() << " bytes copied";
}

// A paste whose lines end in a carriage return alone (text from an old Mac, a terminal) runs
// line by line, as one ended by a line feed does; so does what a running child reads.
TEST_F(CommandLineInTheIde, APastedCarriageReturnEndsALine) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    window->copyToClipboard(str("echo a\recho b\n"));
    H::key(*window, SDLK_v, KMOD_LCTRL);
    ASSERT_TRUE(pumpUntil([&] { return !cli->running && cli->commandQueue->isEmpty(); }));
    std::vector<std::string> l = lines(*cli);
    const std::string prompt = cli->prompt->toStdString();
    std::vector<std::string> ran;
    std::copy_if(l.begin(), l.end(), std::back_inserter(ran), [&](const std::string& line) { return line.rfind(prompt, 0) != 0; });
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"})) << ::testing::PrintToString(l);
    EXPECT_EQ(cli->input->toStdString(), "");

    std::ofstream(scratch + "/two.sh") << "read first; read second; echo \"[$first][$second]\"\n";
    typeLine("sh two.sh");
    ASSERT_TRUE(cli->running);
    window->copyToClipboard(str("x\ry\r\n"));
    H::key(*window, SDLK_v, KMOD_LCTRL);
    ASSERT_TRUE(pumpUntilIdle(*cli));
    l = lines(*cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "[x][y]"), l.end()) << ::testing::PrintToString(l);
}

TEST_F(CommandLineInTheIde, KeysGoToARunningChild) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    typeLine("read a; echo \"[$a]\"");
    ASSERT_TRUE(cli->running);
    H::type(*window, "xy");
    H::key(*window, SDLK_BACKSPACE);
    H::key(*window, SDLK_RETURN);
    ASSERT_TRUE(pumpUntilIdle(*cli));
    std::vector<std::string> l = lines(*cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "[x]"), l.end());
    // Ctrl+C reaches a running child as its interrupt. The child is a program that shows it
    // runs, with nothing of the shell around it: a shell that is forking a command when the
    // interrupt comes waits for that command instead of ending.
    typeLine("exec cat");
    ASSERT_TRUE(cli->running);
    typeLine("ping");
    // The terminal's echo of the line, then cat's copy of it.
    ASSERT_TRUE(pumpUntil([&] { return std::ranges::count(lines(*cli), std::string("ping")) == 2; }));
    H::key(*window, SDLK_c, KMOD_LCTRL);
    ASSERT_TRUE(pumpUntilIdle(*cli));
}

// A line longer than one text event of the window system (31 bytes) arrives whole and runs as
// typed.
TEST_F(CommandLineInTheIde, ALongTypedLineArrivesWholeAndRunsAsTyped) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = findCli(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    cli->setWorkingDir(str(scratch));
    clickInto(cli);
    const std::string said = "0123456789 abcdefghij and the rest of a line of some eighty characters";
    const std::string line = "printf '%s' '" + said + "' > long.txt";
    H::type(*window, line.c_str());
    EXPECT_EQ(cli->input->toStdString(), line);
    H::key(*window, SDLK_RETURN);
    ASSERT_TRUE(pumpUntilIdle(*cli));
    EXPECT_EQ(slurp(scratch + "/long.txt"), said);
}

TEST_F(CommandLineInTheIde, WorkspaceMenuEntriesRunInTheWorkspaceTerminal) {
    std::ofstream(scratch + "/Makefile") << "all:\n\t@echo built by make\n";
    Vx::IO::File::createDirectory(str(scratch + "/.dovra"));
    std::ofstream(scratch + "/.dovra/menus.json")
        << R"([{"name":"Build","command":"make","workingDir":""},{"name":"","command":"pwd","workingDir":"sub"}])";
    Vx::IO::File::createDirectory(str(scratch + "/sub"));
    ctx->workspaceMenus->workspaceRoot = str(scratch);
    ctx->workspaceMenus->load();
    RiDir::Program::scheduleWorkspaceMenuRebuild(ctx);
    settle();
    Ref<Vx::Uix::Menu> workspace = menu("Workspace");
    ASSERT_EQ(workspace->items->getSize(), 4);
    EXPECT_EQ(workspace->items->get(0)->title->toStdString(), "Edit menus...");
    EXPECT_EQ(workspace->items->get(2)->title->toStdString(), "Build");
    EXPECT_EQ(workspace->items->get(3)->title->toStdString(), "(unnamed)");

    ASSERT_TRUE(pick("Workspace", "Build"));
    Ref<RiDir::CliApp> terminal = RiDir::Program::workspaceTerminal;
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->title->toStdString(), "Workspace");
    // A second pick while make runs is queued behind it.
    ASSERT_TRUE(pick("Workspace", "(unnamed)"));
    ASSERT_TRUE(pumpUntil([&] { return !terminal->cli->running && terminal->cli->commandQueue->isEmpty(); }));
    std::string root = Vx::Lang::Process::canonicalPath(str(scratch))->toStdString();
    std::vector<std::string> l = lines(*terminal->cli);
    EXPECT_NE(std::find(l.begin(), l.end(), "built by make"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), root + "/sub"), l.end());
    EXPECT_EQ(RiDir::Program::ensureWorkspaceTerminal().get(), terminal.get());
}

TEST_F(CommandLineInTheIde, TheMenusEditorKeepsALongCommandAndSavesThroughReplaceFile) {
    const std::string longCommand = "echo " + std::string(600, 'x');
    ctx->workspaceMenus->workspaceRoot = str(scratch);
    ctx->workspaceMenus->menus->add(make<RiDir::WorkspaceMenu>(str("Long"), str(longCommand), String::empty()));
    bool saved = false;
    auto app = make<RiDir::WorkspaceMenusApp>(ctx->workspaceMenus, [&]() {
        ctx->workspaceMenus->save();
        saved = true;
        return true;
    });
    ASSERT_EQ(app->view->rowBindings->getSize(), 1);
    EXPECT_EQ(app->view->rowBindings->get(0)->commandRef->textField->getText()->toStdString(), longCommand);
    // "+ Add menu" twice and "X Remove" on the second card: the cards stay bound to their own
    // entries.
    EXPECT_TRUE(app->view->addMenu());
    EXPECT_TRUE(app->view->addMenu());
    app->view->rowBindings->get(2)->nameRef->textField->setText(str("  third "));
    app->view->removeRowForMenu(ctx->workspaceMenus->menus->get(1));
    ASSERT_EQ(app->view->rowBindings->getSize(), 2);
    EXPECT_EQ(app->view->rowBindings->get(1)->menu.get(), ctx->workspaceMenus->menus->get(1).get());
    EXPECT_TRUE(app->view->save());
    EXPECT_TRUE(saved);
    ctx->workspaceMenus->load();
    ASSERT_EQ(ctx->workspaceMenus->menus->getSize(), 2);
    EXPECT_EQ(ctx->workspaceMenus->menus->get(0)->command->toStdString(), longCommand);
    EXPECT_EQ(ctx->workspaceMenus->menus->get(1)->name->toStdString(), "  third ");
    // Nothing but the file itself is left in the folder.
    Ref<Vx::Lang::Array<Ref<String>>> names = Vx::IO::File(str(scratch + "/.dovra")).list();
    EXPECT_EQ(names->length(), 1u);

}

}  // namespace
}  // namespace CliTest
