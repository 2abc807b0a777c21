// The dialog windows (About, Settings, the account and AI-service windows, the step run's
// progress dialog, an extension's form window ...) as the user meets them over an editor or a command line: opened through
// the real menu strip where a menu opens them, they take the keys, nothing typed while they show
// reaches the view behind, Escape does what their close box does, and the keys go back when they
// close. And a dialog over an editor leaves no copy of itself when lines move behind it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ide/ai/AddAiServiceView.h"
#include "ide/chat/RenameSessionView.h"
#include "ide/cli/CliView.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/program/Program.h"
#include "ide/steps/StepProgressView.h"
#include "ide/steps/StepRunner.h"
#include "ide/workspace/NewProjectView.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "tests/ide/mainwindow/MainWindowFixture.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"

namespace EditorWindowTest {
namespace {

using RiDir::ModalDialog;
using RiDir::Program;

struct DialogKind {
    const char* name;
    // Opens the dialog as the user does.
    std::function<void()> open;
    // Return presses the dialog's harmless button, which closes it.
    bool returnCloses;
    bool stepRun = false;
};

class DialogWindowKeys : public EditorWindowFixture {
protected:
    std::vector<DialogKind> dialogKinds() {
        auto menu = [this](const char* title, const char* item) {
            return [this, title, item] { EXPECT_TRUE(pick(title, item)); };
        };
        return {
            {"About", menu("Ostrel Dovra", "About Ostrel Dovra..."), true},
            {"Settings", menu("Ostrel Dovra", "Settings"), false},
            {"Account", menu("Ostrel Dovra", "Account..."), false},
            {"Report issue", menu("Ostrel Dovra", "Report issue..."), false},
            {"Add AI Service", menu("AI Agent", "Add AI Service..."), false},
            {"Manage AI Services", menu("AI Agent", "Manage AI Services..."), true},
            {"Manage extensions", [this] { ctx->manageExtensionsAction(); }, false},
            // The chat's session menu opens it so: the dialog, then the caret into the name.
            {"Rename Session",
             [] {
                 auto view = make<RiDir::RenameSessionView>(str("Session 1"), [](const Ref<String>&) { return true; });
                 Ref<ModalDialog> dialog = Program::openModalWindow(str("Rename Session"), view, 360, 150);
                 view->setDialog(dialog);
                 view->focusName();
             },
             false},
            {"Workspace templates", [] { Program::openTemplatePicker([](const Ref<RiDir::TemplateChoice>&) {}); },
             true},
            // A running step: Return presses Close, which waits for the run's end.
            {"step run", [this] { startSleepingStep(); }, false, true},
            // An extension's script opens its form as a window; the caret goes to its field.
            {"form window", [this] { EXPECT_TRUE(pickExtensionItem("Forms", "Open")); }, false},
        };
    }

    void SetUp() override {
        EditorWindowFixture::SetUp();
        // As the program's: what the menus and panels hold of it stays reachable until the end.
        MainWindowTest::keptContexts().push_back(ctx);
        installFormWindowExtension();
    }

    // The installed extension "forms", whose one menu item opens a form as a window.
    void installFormWindowExtension() {
        namespace fs = std::filesystem;
        namespace Extensions = RiDir::Modules::Extensions;
        fs::create_directories("extensions/forms");
        fs::create_directories("config");
        std::ofstream("extensions/forms/extension.json")
            << R"({"name":"Forms","localName":"forms","permissions":[],"menuItems":[{"name":"Open","script":"main.js"}]})";
        std::ofstream("extensions/forms/.installed") << "1.0.0";
        std::ofstream("extensions/forms/main.js") << "dovra.form.open({source: 'win.xml', placement: 'window'});";
        std::ofstream("extensions/forms/win.xml") << R"(<Form title="Notes"><TextField id="note"/></Form>)";
        std::ofstream("config/extension-grants.json") << R"({"forms":[]})";
        Extensions::ExtensionGrants::reload();
        ctx->extensionCatalog = make<Extensions::ExtensionCatalog>();
        Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
        Program::rebuildExtensionsMenu(ctx);
        settle();
    }

    // Extensions > submenu > item, as the strip holds them.
    bool pickExtensionItem(const char* submenu, const char* item) const {
        Ref<Vx::Uix::Menu> extensions = menu("Extensions");
        for (int32_t i = 0; extensions && i < extensions->items->getSize(); i++) {
            const Ref<Vx::Uix::MenuItem>& entry = extensions->items->get(i);
            if (!entry->title || entry->title->view() != submenu || !entry->subItems) continue;
            for (int32_t j = 0; j < entry->subItems->getSize(); j++)
                if (entry->subItems->get(j)->title->view() == item) return entry->subItems->get(j)->invokeClick();
        }
        ADD_FAILURE() << "no item Extensions > " << submenu << " > " << item;
        return false;
    }

    void startSleepingStep() {
        outcome = nullptr;
        auto steps = make<RiDir::StepRunner::StepList>();
        steps->add(make<RiDir::StepTask>(str("wait"), str("echo waiting; sleep 1000"), String::empty()));
        RiDir::StepRunner::runWithCallback(str("Waiting"), steps, str(scratch),
                                           [this](const Ref<RiDir::StepOutcome>& o) { outcome = o; });
        if (auto* view = first<RiDir::StepProgressView>(topDialog())) runControl = view->control;
    }

    // A run that a failing test left going ends with the test, so the next one's step runs.
    void TearDown() override {
        if (runControl && !outcome) {
            runControl->cancel();
            runEnded();
        }
        runControl = nullptr;
        RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        EditorWindowFixture::TearDown();
        RiDir::Modules::Extensions::ExtensionGrants::reload();
    }

    // Serves the main thread until the step run's outcome arrives (a safety net, not a timing).
    bool runEnded() {
        return VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return static_cast<bool>(outcome);
        }, 30000);
    }

    template <class T>
    static T* first(Vx::Uix::View* in) {
        T* found = nullptr;
        find<T>(in, [&](auto* v) { return found = found ? found : v; });
        return found;
    }

    Ref<RiDir::StepOutcome> outcome;
    Ref<RiDir::StepRunControl> runControl;
};

// With the caret in a file, every dialog window takes the keys: letters, Backspace, Ctrl+V,
// Ctrl+Z, Tab and Return leave the file and its tab as they were; Escape closes the dialog (a
// running step run is cancelled first), and typing goes on in the file.
TEST_F(DialogWindowKeys, EveryDialogWindowOverAnEditorKeepsTheTypedKeysFromIt) {
    std::string path = pathOf("main.c");
    spit(path, "int x;\n");
    openEditor(path);
    window->copyToClipboard(str("pasted"));
    for (const DialogKind& kind : dialogKinds()) {
        SCOPED_TRACE(kind.name);
        for (const bool byEscape : {false, true}) {
            const bool wasDirty = dirty(path);
            kind.open();
            settle();
            ModalDialog* dialog = topDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(ModalDialog::holding(window->getKeyboardFocus().get()), dialog);
            if (byEscape) {
                H::key(*window, SDLK_ESCAPE);
                settle();
            } else {
                type("zzq");
                H::key(*window, SDLK_BACKSPACE);
                ctrl(SDLK_v);
                ctrl(SDLK_z);
                H::key(*window, SDLK_TAB);
                H::key(*window, SDLK_RETURN);
                settle();
                EXPECT_EQ(text(path), "int x;\n");
                EXPECT_EQ(dirty(path), wasDirty);
                EXPECT_EQ(topDialog() == nullptr, kind.returnCloses);
                if (!kind.returnCloses) {
                    // Tab kept the focus inside the dialog.
                    EXPECT_EQ(ModalDialog::holding(window->getKeyboardFocus().get()), dialog);
                    H::key(*window, SDLK_ESCAPE);
                    settle();
                }
            }
            EXPECT_EQ(topDialog(), nullptr);
            // The caret is back in the file.
            type("y");
            EXPECT_EQ(text(path), "yint x;\n");
            H::key(*window, SDLK_BACKSPACE);
            settle();
            if (kind.stepRun) {
                ASSERT_TRUE(runEnded());
                EXPECT_TRUE(outcome->cancelled);
            }
        }
    }
}

// The same over the command line that Tools > New CLI opened: a command typed while a dialog
// shows never runs, and once the dialog is gone the keys are the command line's again.
TEST_F(DialogWindowKeys, EveryDialogWindowOverTheCommandLineRunsNoTypedCommand) {
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = first<RiDir::CliView>(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    ASSERT_EQ(window->getKeyboardFocus().get(), cli);
    const std::string ran = pathOf("ran");
    for (const DialogKind& kind : dialogKinds()) {
        SCOPED_TRACE(kind.name);
        kind.open();
        settle();
        ASSERT_NE(topDialog(), nullptr);
        const int32_t historyBefore = cli->history->getSize();
        type(("touch " + ran).c_str());
        H::key(*window, SDLK_RETURN);
        settle();
        EXPECT_EQ(cli->input->toStdString(), "");
        EXPECT_EQ(cli->history->getSize(), historyBefore);
        if (topDialog()) H::key(*window, SDLK_ESCAPE);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(window->getKeyboardFocus().get(), cli);
        if (kind.stepRun) {
            ASSERT_TRUE(runEnded());
            EXPECT_TRUE(outcome->cancelled);
        }
    }
    EXPECT_NE(::access(ran.c_str(), F_OK), 0) << "a typed command ran behind a dialog";
    type("echo back");
    EXPECT_EQ(cli->input->toStdString(), "echo back");
}

// Tab moves among the dialog's controls and round again, never out to the file or the command
// line behind it.
TEST_F(DialogWindowKeys, TabGoesRoundTheDialogsControls) {
    std::string path = pathOf("main.c");
    spit(path, "int x;\n");
    openEditor(path);
    ASSERT_TRUE(pick("Tools", "New CLI"));
    settle();
    RiDir::CliView* cli = first<RiDir::CliView>(ctx->bottomSlot.get());
    ASSERT_NE(cli, nullptr);
    ASSERT_TRUE(pick("AI Agent", "Add AI Service..."));
    settle();
    ModalDialog* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    std::vector<Vx::Uix::View*> visited;
    for (int i = 0; i < 12; i++) {
        Vx::Uix::View* focus = window->getKeyboardFocus().get();
        ASSERT_EQ(ModalDialog::holding(focus), dialog) << "after " << i << " Tabs";
        if (std::find(visited.begin(), visited.end(), focus) == visited.end()) visited.push_back(focus);
        H::key(*window, SDLK_TAB);
        settle();
    }
    EXPECT_GE(visited.size(), 3u);
    EXPECT_EQ(text(path), "int x;\n");
    EXPECT_EQ(cli->input->toStdString(), "");
}

// In Add AI Service over a file's editor, the provider drop-down opened with a click answers
// Down, Up, Return and Escape while its list is open, and no key pressed meanwhile reaches the
// file behind the dialog.
TEST_F(DialogWindowKeys, AnOpenDropDownTakesItsKeysAndNoneReachesTheFileBehind) {
    std::string path = pathOf("main.c");
    spit(path, "int x;\n");
    openEditor(path);
    ASSERT_TRUE(pick("AI Agent", "Add AI Service..."));
    settle();
    ModalDialog* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* view = first<RiDir::AddAiServiceView>(dialog);
    ASSERT_NE(view, nullptr);
    Vx::Uix::DropDown* providers = view->providerDropDown.get();
    ASSERT_EQ(providers->getSelectedLabel()->toStdString(), "OpenAI");
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;
        std::string chosen;
        bool listOpen;
    };
    const std::vector<Case> cases = {
        {"Down, Return", {SDLK_DOWN, SDLK_RETURN}, "Claude", false},
        {"Up", {SDLK_UP}, "OpenAI", true},
        {"Escape", {SDLK_ESCAPE}, "OpenAI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        providers->setSelectedIndex(c.name == std::string("Up") ? 1 : 0);
        clickInto(providers, 8, 6);
        ASSERT_TRUE(providers->openMenu) << "the click opened no list";
        for (SDL_Keycode key : c.keys) {
            H::key(*window, key);
            settle();
        }
        EXPECT_EQ(providers->getSelectedLabel()->toStdString(), c.chosen);
        EXPECT_EQ(static_cast<bool>(providers->openMenu), c.listOpen);
        // Typing while the list is open, or after it closed, never reaches the file.
        type("zz");
        H::key(*window, SDLK_RETURN);
        settle();
        if (providers->openMenu) {
            H::key(*window, SDLK_ESCAPE);
            settle();
        }
        EXPECT_EQ(topDialog(), dialog) << "the keys closed the dialog";
        EXPECT_EQ(text(path), "int x;\n");
        EXPECT_FALSE(dirty(path));
    }
}

// A dialog that a click opens gives the keys back to the field that held them before that
// click, although the press took them from the field: "New workspace folder", the name typed,
// "Choose template...", Escape, and the caret is in the name field again.
TEST_F(DialogWindowKeys, ADialogOpenedByAClickGivesTheKeysBackToTheFieldThatHadThem) {
    ASSERT_TRUE(pick("Ostrel Dovra", "New workspace folder..."));
    settle();
    auto* panel = first<RiDir::NewProjectView>(pane.get());
    ASSERT_NE(panel, nullptr);
    clickInto(panel->nameField.get());
    type("demo");
    ASSERT_EQ(panel->nameField->getText()->toStdString(), "demo");
    Vx::Uix::Button* choose = nullptr;
    find<Vx::Uix::Button>(panel, [&](auto* b) {
        if (b->text && b->text->toStdString() == "Choose template...") choose = b;
        return false;
    });
    ASSERT_NE(choose, nullptr);
    clickInto(choose, 4, 4);
    ASSERT_NE(topDialog(), nullptr) << "the click opened no template picker";
    H::key(*window, SDLK_ESCAPE);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(window->getKeyboardFocus().get(), panel->nameField.get());
    type("x");
    EXPECT_EQ(panel->nameField->getText()->toStdString(), "demox");
}

// Lines inserted in the editor behind the step dialog move the editor's pixels down; the
// dialog's own pixels must not travel with them. The band under the dialog looks as a full
// repaint draws it: the editor's lines, no copy of the dialog's bottom edge.
TEST_F(DialogWindowKeys, LinesInsertedBehindTheStepDialogLeaveNoCopyOfIt) {
    // The IDE's own colours, so that the dialog and the editor differ on the screen.
    auto drawInfoPens = make<Vx::Lang::Array<uint8_t>>(12u);
    Vx::Uix::Screen::fillHostDrawInfoPens(drawInfoPens, 12);
    Ref<Vx::Uix::Screen> screen =
        Vx::Uix::Screen::openScreen(32, 0, str("Ostrel Dovra"), drawInfoPens, Program::buildPalette(), 1000, 700);
    std::string path = pathOf("long.txt");
    std::string lines;
    for (int i = 1; i <= 60; i++) lines += "line " + std::to_string(i) + " of the file behind the dialog\n";
    spit(path, lines);
    Ref<Vx::Uix::TextEditor> editor = openEditor(path);
    startSleepingStep();
    settle();
    ModalDialog* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* view = first<RiDir::StepProgressView>(dialog);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return view->detailView->text->toStdString().find("waiting") != std::string::npos;
    }, 30000));
    settle();

    // The user clicks into the file beside the dialog and breaks a line three times.
    clickInto(editor.get());
    ASSERT_NE(topDialog(), nullptr);
    for (int i = 0; i < 3; i++) {
        H::key(*window, SDLK_RETURN);
        settle();
    }
    ASSERT_EQ(text(path).substr(0, 3), "\n\n\n");

    window->layout();
    Ref<Vx::Uix::Rectangle> panel = dialog->getPanel()->computeWindowRect();
    const int x = int(window->contentLeft() + panel->x);
    const int y = int(window->contentTop() + panel->y + panel->height);
    const int w = int(panel->width), h = 80;
    auto band = [&] {
        std::vector<uint32_t> pixels(size_t(w) * h);
        EXPECT_TRUE(window->readOffscreenPixels(x, y, w, h, pixels.data()));
        return pixels;
    };
    std::vector<uint32_t> afterInserts = band();
    window->requestFullRepaint();
    settle();
    std::vector<uint32_t> repainted = band();
    int differing = 0;
    for (size_t i = 0; i < repainted.size(); i++) differing += afterInserts[i] != repainted[i];
    EXPECT_EQ(differing, 0) << "pixels under the dialog differ from a full repaint";

    view->control->cancel();
    ASSERT_TRUE(runEnded());
}

}  // namespace
}  // namespace EditorWindowTest
