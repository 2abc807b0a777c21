// The text input dialog, the Git set-up prompt, the branch picker over a real repository and
// the close-terminal question over a real child process.
#include <SDL.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/String.h"
#include "ide/cli/CliApp.h"
#include "ide/git/RepositoryTurns.h"
#include "ide/settings/Settings.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/text/TextField.h"

using namespace Vx;
using namespace Vx::Uix;
using DialogTest::findAll;
using DialogTest::MainWindow;
using DialogTest::text;
using RiDir::Program;

namespace {

using StringRef = Ref<Lang::String>;

StringRef str(const std::string& s) { return Lang::String::fromUtf8(s); }

// Takes the first text field in painting order, or null when the dialog has none. Callers that
// dereference the result straight away rely on the dialog really having a field.
TextField* fieldOf(RiDir::ModalDialog* dialog) {
    auto fields = findAll<TextField>(dialog);
    return fields.empty() ? nullptr : fields.front();
}

// Tells body labels from title bar labels by their background pen, the counterpart of titleRow,
// which picks the statusBg ones. Each label gives one entry, so a message laid out as two labels
// comes back as two strings.
std::vector<std::string> labelTexts(RiDir::ModalDialog* dialog) {
    std::vector<std::string> out;
    uint8_t body = RiDir::Pens::resolvePen(RiDir::AppPen::sidebarBg);
    for (auto* l : findAll<Label>(dialog))
        if (l->backgroundPen == body) out.push_back(text(l->text));
    return out;
}

}  // namespace

TEST(TextInputDialog, ShowsTitleMessageFieldAndButtons) {
    struct Case {
        StringRef title, initial;
        std::string shownTitle, shownText;
    };
    // A null title falls back to "Input" while an empty title stays empty, so the two must not be
    // treated alike. A null initial text simply leaves the field empty.
    const Case cases[] = {
        {nullptr, nullptr, "Input", ""},
        {VX_STR(""), VX_STR("/usr/bin/git"), "", "/usr/bin/git"},
        {VX_STR("Git path"), VX_STR(""), "Git path", ""},
    };
    for (const Case& c : cases) {
        // A fresh window for each case: its constructor sets openDialogCount back to 0, which is
        // why the count below is 1 every time.
        MainWindow w;
        Program::showTextInputDialog(c.title, VX_STR("Path of the git program:"), c.initial,
                                     VX_STR("Save"), [](const StringRef&) { return true; });
        RiDir::ModalDialog* dialog = w.top();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(MainWindow::titleRow(dialog), std::vector<std::string>({c.shownTitle, "_", "X"}));
        EXPECT_EQ(labelTexts(dialog), std::vector<std::string>({"Path of the git program:"}));
        ASSERT_NE(fieldOf(dialog), nullptr);
        EXPECT_EQ(text(fieldOf(dialog)->getText()), c.shownText);
        EXPECT_EQ(MainWindow::buttonTexts(dialog), std::vector<std::string>({"Cancel", "Save"}));
        // The caret is in the field as the dialog opens, so what is typed goes there.
        EXPECT_EQ(w.window->getKeyboardFocus().get(), fieldOf(dialog));
        EXPECT_EQ(Program::openDialogCount, 1);
    }
}

TEST(TextInputDialog, OkHandsOverTheTextExactlyAsTypedAfterClosing) {
    // The spaces around "my git" must survive untrimmed. The empty case checks that OK still calls
    // back, with an empty string and not null, which text() would turn into "<null>".
    for (const char* typed : {"  my git  ", ""}) {
        MainWindow w;
        std::vector<std::string> got;
        // Starts as true so that a callback that never runs fails the check below instead of
        // passing unnoticed.
        bool shownAtCallback = true;
        Program::showTextInputDialog(nullptr, VX_STR("Path:"), nullptr, VX_STR("OK"),
                                     [&](const StringRef& value) {
                                         got.push_back(text(value));
                                         // Looks at the pane from inside the callback: the
                                         // dialog's layer must already be gone by the time the
                                         // action runs.
                                         shownAtCallback = !w.dialogs().empty();
                                         return true;
                                     });
        RiDir::ModalDialog* dialog = w.top();
        w.clickView(fieldOf(dialog));
        if (*typed) VxTest::Headless::type(*w.window, typed);
        w.clickView(MainWindow::button(dialog, "OK"));
        // Comparing the whole list checks the value and also that the callback ran exactly once.
        EXPECT_EQ(got, std::vector<std::string>({typed}));
        EXPECT_FALSE(shownAtCallback);
        EXPECT_EQ(Program::openDialogCount, 0);
    }
}

TEST(TextInputDialog, ReturnDoesNothingAndEscapeAndCancelCallNothing) {
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        MainWindow w;
        int calls = 0;
        // The action counts its calls and returns true, so any stray call shows up as a nonzero
        // count.
        Program::showTextInputDialog(VX_STR("Rename"), VX_STR("New name:"), VX_STR("a.txt"),
                                     VX_STR("Rename"), [&calls](const StringRef&) { return ++calls > 0; });
        RiDir::ModalDialog* dialog = w.top();
        TextField* field = fieldOf(dialog);
        w.clickView(field);
        // The keys sent next only prove something if the field holds the focus, so the test stops
        // here if it does not.
        ASSERT_EQ(w.window->getKeyboardFocus().get(), field);
        // Neither key may press a button from inside the field: the dialog stays up and the action
        // is not called.
        for (SDL_Keycode key : {SDLK_RETURN, SDLK_TAB}) VxTest::Headless::key(*w.window, key);
        EXPECT_EQ(w.dialogs().size(), 1u);
        EXPECT_EQ(calls, 0);
        if (byEscape)
            VxTest::Headless::key(*w.window, SDLK_ESCAPE);
        else
            w.clickView(MainWindow::button(dialog, "Cancel"));
        EXPECT_TRUE(w.dialogs().empty());
        EXPECT_EQ(calls, 0);
    }
}

TEST(GitSetupPrompt, EachButtonClosesThenRunsItsActionAndTheIconsOnlyClose) {
    struct Case {
        // Either a button's text or the text of a title bar icon. For the icons the expected list
        // is empty: the dialog closes and neither action runs.
        const char* control;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Set git path...", {"setPath"}},
        {"Install vx-git", {"install"}},
        {"_", {}},
        {"X", {}},
    };
    for (const Case& c : cases) {
        MainWindow w;
        std::vector<std::string> calls;
        // Builds an action that records its own name, or "still shown" if a dialog is still on the
        // pane when it runs. A wrong closing order therefore appears as a wrong entry in calls.
        // The window and the list are captured by reference and must outlive the dialog.
        auto action = [&w, &calls](const char* which) {
            return Program::Action([&w, &calls, which] {
                calls.push_back(w.dialogs().empty() ? which : "still shown");
                return true;
            });
        };
        Program::showGitSetupPrompt(action("setPath"), action("install"));
        RiDir::ModalDialog* dialog = w.top();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(MainWindow::titleRow(dialog).front(), "Set up Git");
        EXPECT_EQ(labelTexts(dialog),
                  std::vector<std::string>({"Git isn't set up yet. Point Ostrel Dovra at a git",
                                            "executable, or install the vx-git extension."}));
        EXPECT_EQ(MainWindow::buttonTexts(dialog),
                  std::vector<std::string>({"Install vx-git", "Set git path..."}));
        // The icons are labels here, not buttons, so "_" and "X" are not found by the button
        // search and fall through to the label search.
        View* target = MainWindow::button(dialog, c.control);
        if (!target) target = MainWindow::label(dialog, c.control);
        w.clickView(target);
        EXPECT_EQ(calls, c.expected) << c.control;
        EXPECT_TRUE(w.dialogs().empty()) << c.control;
    }
}

namespace {

// A throw-away repository with the branches main, feature and zeta, and the settings naming
// "git" as the git program while it lives.
struct Repo {
    std::string dir;
    // This initialiser runs before the constructor body replaces Settings::current, so it keeps
    // the earlier settings for the destructor to put back.
    Ref<RiDir::Settings> savedSettings = RiDir::Settings::current;
    Repo() {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dialogs-repo-XXXXXX";
        dir = mkdtemp(pattern);
        // The identity is passed on the command line so that the commit does not depend on the
        // machine's git configuration. The empty commit gives the new branches something to point
        // at, and the final checkout makes feature the current one.
        sh("git init -q -b main . && git -c user.name=t -c user.email=t@t commit -q --allow-empty -m one"
           " && git branch feature && git branch zeta && git checkout -q feature");
        auto settings = make<RiDir::Settings>(VX_STR(""));
        settings->gitPath = VX_STR("git");
        RiDir::Settings::current = settings;
    }
    ~Repo() {
        RiDir::Settings::current = savedSettings;
        Vx::IO::File(str(dir)).deleteRecursive();
    }
    // The joined commands stop at the first failure, which makes the status nonzero. The assertion
    // sits in this void function because a fatal one cannot be used directly in a constructor; it
    // leaves only sh, not the calling test.
    void sh(const std::string& command) const {
        ASSERT_EQ(std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
    }
    // The raw file, newline included: "ref: refs/heads/zeta\n" on a branch, or a commit id when
    // HEAD is detached.
    std::string head() const { return text(IO::readFromFile(str(dir + "/.git/HEAD"))); }
    StringRef path() const { return str(dir); }
};

DropDown* pickerOf(RiDir::ModalDialog* dialog) {
    auto found = findAll<DropDown>(dialog);
    return found.empty() ? nullptr : found.front();
}

}  // namespace

TEST(BranchPicker, ListsTheLocalBranchesWithTheCurrentOneSelected) {
    // Declared before the window, so it is destroyed after it: the window closes while the folder
    // and the settings are still in place.
    Repo repo;
    MainWindow w;
    Program::showBranchPicker(repo.path(), [] { return true; });
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MainWindow::titleRow(dialog).front(), "Switch branch");
    EXPECT_EQ(MainWindow::buttonTexts(dialog), std::vector<std::string>({"Cancel", "Switch"}));
    DropDown* picker = pickerOf(dialog);
    ASSERT_NE(picker, nullptr);
    std::vector<std::string> items;
    for (int32_t i = 0; i < picker->getItemCount(); ++i) items.push_back(text(picker->getItem(i)));
    EXPECT_EQ(items, std::vector<std::string>({"feature", "main", "zeta"}));
    EXPECT_EQ(text(picker->getSelectedLabel()), "feature");

    // Its list opens on the popup depth, above the picker's own layer.
    w.clickView(picker);
    ASSERT_TRUE(picker->openMenu);
    EXPECT_EQ(w.pane->findLayerZ(picker->openMenu.get()), Program::popupLayerDepth);
    EXPECT_EQ(w.pane->topLayer().get(), picker->openMenu.get());
}

TEST(BranchPicker, SwitchClosesChecksOutAndReportsEvenForTheCurrentBranch) {
    struct Case {
        const char* choose;
        const char* headAfter;
    };
    // The repository starts on feature, so zeta moves HEAD while feature leaves it as it was; the
    // callback is expected in both cases.
    for (const Case& c : {Case{"zeta", "ref: refs/heads/zeta\n"}, Case{"feature", "ref: refs/heads/feature\n"}}) {
        Repo repo;
        MainWindow w;
        // One entry per call, so comparing with {false} checks both that there was a single call
        // and that the picker had closed before it.
        std::vector<bool> shownAtCallback;
        Program::showBranchPicker(repo.path(), [&] {
            shownAtCallback.push_back(!w.dialogs().empty());
            return true;
        });
        RiDir::ModalDialog* dialog = w.top();
        DropDown* picker = pickerOf(dialog);
        picker->setSelectedLabel(str(c.choose));
        w.clickView(MainWindow::button(dialog, "Switch"));
        EXPECT_EQ(shownAtCallback, std::vector<bool>({false})) << c.choose;
        // HEAD is read as soon as the click returns, so the checkout has to be finished by then.
        EXPECT_EQ(repo.head(), c.headAfter);
    }
}

TEST(BranchPicker, CancelLeavesTheBranchAndADetachedHeadSelectsTheFirst) {
    Repo repo;
    // Now HEAD names a commit and no branch is current, so the picker has to fall back to index 0.
    repo.sh("git checkout -q --detach");
    MainWindow w;
    int switched = 0;
    Program::showBranchPicker(repo.path(), [&switched] { return ++switched > 0; });
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pickerOf(dialog)->getSelectedIndex(), 0);
    std::string before = repo.head();
    w.clickView(MainWindow::button(dialog, "Cancel"));
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(repo.head(), before);
}

TEST(BranchPicker, NoFolderShowsNothingAndNoBranchesShowsTheAlert) {
    Repo repo;  // for the settings
    MainWindow w;
    // A null path and an empty one are both turned away before any layer is added, so the dialog
    // count stays at 0 as well.
    Program::showBranchPicker(nullptr, [] { return true; });
    Program::showBranchPicker(VX_STR(""), [] { return true; });
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(Program::openDialogCount, 0);

    // A folder without a repository, so there are no branches to list and the alert takes the
    // picker's place.
    char pattern[] = "/tmp/dialogs-plain-XXXXXX";
    std::string plain = mkdtemp(pattern);
    Program::showBranchPicker(str(plain), [] { return true; });
    ASSERT_EQ(w.dialogs().size(), 1u);
    EXPECT_EQ(MainWindow::titleRow(w.top()).front(), "Alert");
    EXPECT_EQ(MainWindow::message(w.top()), "No local branches found (or git unavailable).");
    Vx::IO::File(str(plain)).deleteRecursive();
}

// While an agent command that can write the repository runs, the picker's git does not run on
// the window's thread, and the alert says why instead of "no branches".
TEST(BranchPicker, WhileAnAgentCommandCanWriteTheRepositoryTheAlertSaysWhy) {
    Repo repo;
    MainWindow w;
    {
        // The command lasts only to the end of this block, so the picker has to be asked for
        // inside it. The alert stays on the pane afterwards and is checked there.
        RiDir::RepositoryTurns::Command command({repo.dir}, false);
        Program::showBranchPicker(repo.path(), [] { return true; });
    }
    ASSERT_EQ(w.dialogs().size(), 1u);
    EXPECT_EQ(MainWindow::titleRow(w.top()).front(), "Alert");
    EXPECT_EQ(MainWindow::message(w.top()), RiDir::RepositoryTurns::refusal(repo.dir));
}

TEST(CloseCliQuestion, CancelKeepsTheChildAndKillEndsItBeforeThePanelCloses) {
    MainWindow w;
    auto cli = make<RiDir::CliApp>(VX_STR("/tmp"));
    // The child must outlive both rounds of the question, so it sleeps far longer than the test
    // needs.
    cli->executeInteractive(VX_STR("sleep 30"));
    ASSERT_TRUE(cli->hasRunningChild());
    std::vector<std::string> closes;
    // Sorts each close by what was still there: a running child is checked first, then a dialog on
    // the pane. Only a close with both gone records "closed", so the single entry expected after
    // Kill proves the order.
    Program::Action closePanel = [&] {
        closes.push_back(cli->hasRunningChild() ? "closed over a running child"
                         : w.dialogs().empty()  ? "closed"
                                                : "closed under the question");
        return true;
    };

    Program::confirmCloseCliApp(cli, closePanel);
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(MainWindow::titleRow(dialog).front(), "Close CLI");
    EXPECT_EQ(MainWindow::message(dialog), "'sleep 30' is still running.\nKill it and close?");
    EXPECT_EQ(MainWindow::buttonTexts(dialog), std::vector<std::string>({"Cancel", "Kill"}));
    w.clickView(MainWindow::button(dialog, "Cancel"));
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(cli->hasRunningChild());

    // Asked again on the same terminal: the earlier Cancel must have left it ready for a second
    // question.
    Program::confirmCloseCliApp(cli, closePanel);
    w.clickView(MainWindow::button(w.top(), "Kill"));
    EXPECT_EQ(closes, std::vector<std::string>({"closed"}));
    EXPECT_FALSE(cli->hasRunningChild());
    EXPECT_EQ(Program::openDialogCount, 0);
}

TEST(CloseCliQuestion, WithoutACommandLineTheMessageIsGeneral) {
    MainWindow w;
    auto cli = make<RiDir::CliApp>(VX_STR("/tmp"));
    // Nothing was started in this terminal, so there is no command line to quote. The question
    // still appears, with "A process" in place of the quoted command.
    Program::confirmCloseCliApp(cli, [] { return true; });
    ASSERT_NE(w.top(), nullptr);
    EXPECT_EQ(MainWindow::message(w.top()), "A process is still running.\nKill it and close?");
}
