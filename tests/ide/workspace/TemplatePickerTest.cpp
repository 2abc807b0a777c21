// The template picker: the "Workspace templates" dialog with one card per choice, what a
// click on a card does, the hover tint, and the product menu's "Apply workspace template..."
// that applies the pick to the open workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/HoverCardPanel.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/TemplatePickerView.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/ide/workspace/TemplateTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/controls/FlowView.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"

namespace {

using DialogTest::MainWindow;
using DialogTest::text;
using RiDir::HoverCardPanel;
using RiDir::TemplateChoice;
using TemplateTest::read;
using TemplateTest::str;
using TemplateTest::walk;
using TemplateTest::write;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
namespace fs = std::filesystem;

// Drives the template picker headlessly over files written into a scratch folder, which is also
// the current directory. The Picker fixture opens the dialog, finds cards by walking the view
// tree, and records a pick together with whether the dialogs were gone by then. ApplyToWorkspace
// goes through the workspace entry point instead and checks the menus in memory, in the menu bar
// and on disk. Template files and the extension catalog must be in place before a dialog opens.
// The catalog is a static of the program, so teardown clears it for the next test.
template <class T>
std::vector<T*> findAll(Vx::Uix::View* root) {
    std::vector<T*> found;
    // walk visits a view before its children, so the result runs parent first and front() is the
    // outermost or earliest match. A root that is itself a T is included, and a null root gives an
    // empty list.
    walk(root, [&](Vx::Uix::View* v) {
        // The cast also accepts classes derived from T.
        if (auto* t = dynamic_cast<T*>(v)) found.push_back(t);
    });
    return found;
}

class Picker : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes files
    // without its scratch folder.
    void SetUp() override { ASSERT_TRUE(scratch.ready()); }
    void TearDown() override { RiDir::Program::extensionCatalog = nullptr; }

    // Opens the picker; every pick is recorded with whether the dialog was gone by then.
    void open() {
        RiDir::Program::openTemplatePicker([this](const Ref<TemplateChoice>& choice) {
            picks.push_back(text(choice->id));
            // Read inside the callback, because a check after the click could not tell whether the
            // dialog closed before or after the pick was reported.
            dialogGoneAtPick.push_back(main.dialogs().empty());
        });
        // Tests read positions and click right after open(), so a frame is painted first.
        main.window->repaint();
    }
    RiDir::TemplatePickerView* view() {
        auto views = findAll<RiDir::TemplatePickerView>(main.top());
        return views.empty() ? nullptr : views.front();
    }
    // Finds a card by the text of its first label, compared exactly. A panel without a label is
    // skipped before front() is called on it, and no match gives null, which callers assert on.
    HoverCardPanel* card(const std::string& name) {
        for (auto* c : findAll<HoverCardPanel>(main.top()))
            if (!findAll<Vx::Uix::Label>(c).empty() && text(findAll<Vx::Uix::Label>(c).front()->text) == name)
                return c;
        return nullptr;
    }
    void clickAt(double x, double y) {
        // Window coordinates are doubles and are cut to whole pixels here, so 10.5 becomes 10.
        VxTest::Headless::click(*main.window, int(x), int(y));
    }

    // Declared before the window, so the folder is made first and outlives it at destruction.
    VxTest::ScratchFolder scratch;
    MainWindow main;
    std::vector<std::string> picks;
    // Runs parallel to picks: the same index in both lists belongs to the same pick, so they are
    // cleared together.
    std::vector<bool> dialogGoneAtPick;
};

TEST_F(Picker, WithoutTemplatesItShowsOnlyTheTitleTheNoticeAndClose) {
    open();
    ASSERT_EQ(main.dialogs().size(), 1u);
    RiDir::ModalDialog* dialog = main.top();
    EXPECT_EQ(MainWindow::titleRow(dialog).front(), "Workspace templates");
    EXPECT_EQ(dialog->preferredWidth, 560.0);
    EXPECT_EQ(dialog->preferredHeight, 460.0);
    EXPECT_TRUE(MainWindow::label(dialog, "Choose a workspace template"));
    EXPECT_TRUE(MainWindow::label(dialog, "(no templates available)"));
    EXPECT_TRUE(findAll<HoverCardPanel>(dialog).empty());
    // With no cards there is no scroll view either, only the notice.
    EXPECT_TRUE(findAll<Vx::Uix::ScrollView>(dialog).empty());
    EXPECT_EQ(MainWindow::buttonTexts(dialog), std::vector<std::string>{"Close"});

    // Closing by the button must not count as a pick, so the callback stays silent.
    main.clickView(MainWindow::button(dialog, "Close"));
    EXPECT_TRUE(main.dialogs().empty());
    EXPECT_TRUE(picks.empty());
}

TEST_F(Picker, EachChoiceIsACardWithItsNameAndDescriptionOnly) {
    write("workspace-templates/alpha.json", R"({"name":"Alpha","description":"First of all"})");
    // Beta has no description, yet its card still holds one text view with empty text, which the
    // size check below relies on.
    write("workspace-templates/beta.json", R"({"name":"Beta"})");
    // The marker file makes the extension count as installed, and make.js must exist for its
    // template to be offered.
    write("extensions/kit/.installed", "");
    write("extensions/kit/make.js", "");
    auto ext = make<RiDir::Modules::Extensions::Extension>();
    // The local name is also the folder name below extensions/, so it has to match the files
    // written above.
    ext->localName = str("kit");
    ext->templates->add(make<RiDir::Modules::Extensions::ExtensionTemplate>(str("kit-t"), str("Kit"),
                                                                            str("From the kit"), str("make.js")));
    RiDir::Program::extensionCatalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
    RiDir::Program::extensionCatalog->entries->add(ext);
    open();

    const struct {
        const char *name, *description;
    } cases[] = {{"Alpha", "First of all"}, {"Beta", ""}, {"Kit", "From the kit"}};
    // Gathers the labels of the whole dialog, not just the cards. The lookup at the end is exact,
    // so the visible name "Kit" does not clash with the hidden local name "kit".
    std::set<std::string> labels;
    for (auto* l : findAll<Vx::Uix::Label>(main.top())) labels.insert(text(l->text));
    EXPECT_EQ(findAll<HoverCardPanel>(main.top()).size(), 3u);
    for (const auto& c : cases) {
        HoverCardPanel* panel = card(c.name);
        ASSERT_NE(panel, nullptr) << c.name;
        auto texts = findAll<Vx::Uix::WrappedTextView>(panel);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(text(texts.front()->text), c.description) << c.name;
        EXPECT_EQ(findAll<Vx::Uix::Label>(panel).size(), 1u) << c.name;
        // The card's content is 220 pixels wide, whatever the description's length.
        EXPECT_EQ(texts.front()->width, RiDir::TemplatePickerView::cardWidth) << c.name;
    }
    // Neither the kind nor the extension shows.
    for (const char* hidden : {"extension", "menu", "kit", "make.js"}) EXPECT_FALSE(labels.count(hidden)) << hidden;
}

TEST_F(Picker, AClickOnTheNameTheDescriptionOrThePaddingPicksTheCard) {
    write("workspace-templates/alpha.json", R"({"name":"Alpha","description":"First of all"})");
    write("workspace-templates/beta.json", R"({"name":"Beta","description":"Second"})");
    const char* targets[] = {"name", "description", "padding"};
    for (const char* target : targets) {
        picks.clear();
        dialogGoneAtPick.clear();
        // A pick closes the dialog, so it is opened afresh for each target, after the records of
        // the previous round are cleared.
        open();
        HoverCardPanel* panel = card("Alpha");
        ASSERT_NE(panel, nullptr);
        // The cast gives the branches a common type: a text view pointer and a card pointer have
        // none of their own, and the expression would not compile.
        Vx::Uix::View* part = std::string(target) == "name"          ? findAll<Vx::Uix::Label>(panel).front()
                              : std::string(target) == "description" ? findAll<Vx::Uix::WrappedTextView>(panel).front()
                                                                     : static_cast<Vx::Uix::View*>(panel);
        Ref<Vx::Uix::Rectangle> r = part->computeWindowRect();
        // The middle of the card may be covered by one of its texts, so the padding is hit three
        // pixels in from the corner. The texts are hit in their middle.
        if (part == panel)
            clickAt(r->x + 3, r->y + 3);
        else
            clickAt(r->x + r->width / 2, r->y + r->height / 2);
        // Comparing the whole list also proves that one click gives exactly one pick and that Beta
        // stays untouched.
        EXPECT_EQ(picks, std::vector<std::string>{"alpha"}) << target;
        EXPECT_EQ(dialogGoneAtPick, std::vector<bool>{true}) << target;
        EXPECT_TRUE(main.dialogs().empty()) << target;
    }
}

TEST_F(Picker, ManyChoicesWrapIntoRowsThatScroll) {
    for (int i = 0; i < 14; i++)
        write("workspace-templates/t" + std::to_string(i) + ".json",
              R"({"name":"Template )" + std::to_string(i) + R"(","description":"Menus for a project"})");
    open();
    auto flows = findAll<Vx::Uix::FlowView>(main.top());
    ASSERT_EQ(flows.size(), 1u);
    // Distinct x values count the columns and distinct y values the rows, so the test needs no
    // exact positions.
    std::set<double> columns, rows;
    for (const auto& child : *flows.front()->getChildren()) {
        columns.insert(child->x);
        rows.insert(child->y);
    }
    // The dialog is 560 wide and a card's content 220: two cards need at least 440 and fit, three
    // would need 660. Fourteen cards in two columns make seven rows.
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(rows.size(), 7u);
    auto scrolls = findAll<Vx::Uix::ScrollView>(main.top());
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_TRUE(scrolls.front()->needsScrollbar());
}

TEST_F(Picker, ACardAndItsTextsFollowThePointer) {
    write("workspace-templates/alpha.json", R"({"name":"Alpha","description":"First of all"})");
    open();
    HoverCardPanel* panel = card("Alpha");
    ASSERT_NE(panel, nullptr);
    // Looks the pens up again on each call, so the same lambda serves before, during and after the
    // hover. The texts carry their own background pen and must change with the card, or they would
    // show as patches.
    auto tints = [panel]() {
        return std::vector<int>{panel->backgroundPen, findAll<Vx::Uix::Label>(panel).front()->backgroundPen,
                                findAll<Vx::Uix::WrappedTextView>(panel).front()->backgroundPen};
    };
    int face = RiDir::Pens::resolvePen(RiDir::AppPen::statusBg);
    int hover = RiDir::Pens::resolvePen(RiDir::AppPen::hoverBg);
    EXPECT_EQ(tints(), (std::vector<int>{face, face, face}));
    Ref<Vx::Uix::Rectangle> r = panel->computeWindowRect();
    VxTest::Headless::pushMove(*main.window, int(r->x + 4), int(r->y + 4));
    // The move is drained before the pens are read, so the check sees its effect.
    VxTest::Headless::drain(*main.window);
    EXPECT_EQ(tints(), (std::vector<int>{hover, hover, hover}));
    // This point lies off the card, so all three pens must return to the face colour.
    VxTest::Headless::pushMove(*main.window, 2, 2);
    VxTest::Headless::drain(*main.window);
    EXPECT_EQ(tints(), (std::vector<int>{face, face, face}));
}

// "Apply workspace template..." over a start-up context with an open workspace.
class ApplyToWorkspace : public Picker {
protected:
    void SetUp() override {
        Picker::SetUp();
        // Made by relative name and then addressed by absolute path; both mean the same folder
        // because the scratch folder is the current directory.
        fs::create_directories("ws");
        ws = scratch.path() + "/ws";
        context = make<RiDir::StartupContext>();
        context->workspaceMenus = make<RiDir::WorkspaceMenus>(str(ws));
        context->workspaceMenu = make<Vx::Uix::Menu>(VX_STR("Workspace"));
        // Runs whatever setup has queued, so the task counts in the tests below cover the pick
        // alone.
        Vx::Threading::TaskScheduler::handleMainTasks();
    }
    // Returns void because ASSERT_NE can only be used in such a function.
    void pickCard(const std::string& name) {
        RiDir::Program::openApplyTemplatePickerForWorkspace(str(ws), str("linux-x64"), context);
        main.window->repaint();
        HoverCardPanel* panel = card(name);
        ASSERT_NE(panel, nullptr) << name;
        main.clickView(panel);
    }
    std::vector<std::string> menuTitles() const {
        std::vector<std::string> out;
        for (const auto& item : *context->workspaceMenu->items) out.push_back(text(item->title));
        return out;
    }
    std::string ws;
    Ref<RiDir::StartupContext> context;
};

TEST_F(ApplyToWorkspace, ABuiltInPickReplacesTheMenusAndRebuildsTheWorkspaceMenu) {
    write("workspace-templates/build.json",
          R"({"name":"Build","menus":{"default":[{"name":"Make","command":"make","workingDir":""}]}})");
    write(ws + "/.dovra/menus.json", R"([{"name":"Old","command":"old","workingDir":""}])");
    pickCard("Build");
    EXPECT_TRUE(main.dialogs().empty());
    // The menus in memory are already new here, before any main task has run.
    EXPECT_EQ(context->workspaceMenus->menus->getSize(), 1);
    EXPECT_EQ(text(context->workspaceMenus->menus->get(0)->name), "Make");
    // Rebuilding the menu is queued as a single task. It must run before the titles are read,
    // which then show a separator and the one new entry.
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"-", "Make"}));
}

TEST_F(ApplyToWorkspace, APickThatAppliesNothingSaysNothing) {
    write("workspace-templates/bare.json", R"({"name":"Bare"})");
    pickCard("Bare");
    EXPECT_TRUE(main.dialogs().empty());
    // A template without menus must not even leave an empty .dovra folder behind, and with no
    // change there is no rebuild task.
    EXPECT_FALSE(fs::exists(ws + "/.dovra"));
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);
}

TEST_F(ApplyToWorkspace, AnExtensionPickRunsItsScriptInTheWorkspaceAndThenAppliesItsTwin) {
    // Shares the id kit-t with the extension's template. That id links the two: once the script
    // reports done, the built-in file of the same id supplies the menus. The names differ, so the
    // cards can be told apart.
    write("workspace-templates/kit-t.json", R"({"name":"Built-in twin","menus":{"default":[{"name":"Twin"}]}})");
    write("extensions/kit/.installed", "");
    // The script fills the workspace first; the twin's menus land only after it says it is done.
    write("extensions/kit/make.js", "dovra.workspace.write('made.txt', 'by the kit');\n"
                                    "if (dovra.workspace.exists('.dovra/menus.json')) throw new Error('too early');\n"
                                    "dovra.templateDone();\n");
    auto ext = make<RiDir::Modules::Extensions::Extension>();
    ext->localName = str("kit");
    // The script writes one file and looks for another, so the extension asks for both
    // permissions, and they are granted below before the pick.
    ext->permissions->add(str("workspace.write"));
    ext->permissions->add(str("workspace.read"));
    ext->templates->add(make<RiDir::Modules::Extensions::ExtensionTemplate>(str("kit-t"), str("Kit"), str(""),
                                                                            str("make.js")));
    RiDir::Program::extensionCatalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
    RiDir::Program::extensionCatalog->entries->add(ext);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(RiDir::Program::extensionCatalog);
    RiDir::Modules::Extensions::ExtensionGrants::grant(ext->localName, ext->permissions);
    RiDir::Settings::current = make<RiDir::Settings>(str(ws));
    pickCard("Kit");
    // Cleared straight after the pick so these settings do not carry over into other tests.
    RiDir::Settings::current = nullptr;
    EXPECT_TRUE(main.dialogs().empty());
    EXPECT_EQ(Vx::IO::readFromFile(str(ws + "/made.txt"))->toStdString(), "by the kit");
    // Loads from disk, so the check is on the file the twin wrote and not on a list held in
    // memory.
    context->workspaceMenus->load();
    ASSERT_EQ(context->workspaceMenus->menus->getSize(), 1);
    EXPECT_EQ(text(context->workspaceMenus->menus->get(0)->name), "Twin");
}

TEST_F(ApplyToWorkspace, WithoutAWorkspaceNoPickerOpens) {
    // An empty workspace path stops the call before any dialog is made.
    RiDir::Program::openApplyTemplatePickerForWorkspace(str(""), str("linux-x64"), context);
    EXPECT_TRUE(main.dialogs().empty());
}

}  // namespace
