// The "New workspace" panel: its rows, the rules of Create (location and name, one new folder
// only, never an existing one), the folder being opened and the panel closed, the template
// applied before the workspace opens or run after it, and "Browse..." through a fake chooser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ide/dialogs/ModalDialog.h"
#include "ide/settings/HoverCardPanel.h"
#include "ide/workspace/NewProjectApp.h"
#include "tests/ide/apps/AppsFixture.h"
#include "tests/ide/workspace/TemplateTestSupport.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"

namespace {

using RiDir::HoverCardPanel;
using RiDir::NewProjectApp;
using RiDir::NewProjectView;
using RiDir::TemplateChoice;
using TemplateTest::read;
using TemplateTest::str;
using TemplateTest::text;
using TemplateTest::walk;
using TemplateTest::write;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
namespace fs = std::filesystem;

// The fake chooser goes on PATH before the toolkit's static initialisers look for it.
__attribute__((init_priority(101))) VxTest::FakeZenity fakeChooser("newws");

// Opens the panel in a headless window with two callbacks that write what they receive into
// events. The tests compare that list exactly, so it proves which callbacks ran, in what order,
// and what the disk and the panel looked like at that moment.
class NewWorkspace : public AppsTest::AppsFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        AppsFixture::SetUp();
        app = make<NewProjectApp>(
            window.get(),
            [this](const Ref<String>& folder) {
                // Looks for the menus file while the callback runs, so the text tells whether the
                // template was applied before the workspace opened: "open /x" without the file,
                // "open /x with menus [...]" with it.
                events.push_back("open " + text(folder) + (fs::exists(text(folder) + "/.dovra/menus.json")
                                                               ? " with menus " + read(text(folder) + "/.dovra/menus.json")
                                                               : ""));
                return true;
            },
            [this](const Ref<String>& id, const Ref<String>& ext, const Ref<String>& script,
                   const Ref<String>& folder) {
                // The suffix appears only if the panel is still up when the script is started, and
                // would make the exact comparison fail.
                events.push_back("run " + text(id) + " " + text(ext) + " " + text(script) + " " + text(folder) +
                                 (panelOpen() ? " (panel open)" : ""));
                return true;
            });
        ASSERT_TRUE(open(app));
        window->repaint();
        // Borrowed from the app's content, so it has to be fetched again whenever app is replaced.
        view = static_cast<NewProjectView*>(app->content.get());
    }
    void TearDown() override {
        // The variable belongs to the whole process and would otherwise answer the chooser in a
        // later test.
        unsetenv("FAKE_ZENITY_ANSWER");
        AppsFixture::TearDown();
    }

    bool panelOpen() const { return RiDir::Program::activeOverlayHost != nullptr; }
    // Lays out first so that the rectangle is current, then clicks its centre. A null target fails
    // the test but returns only from this helper; the caller runs on.
    void clickView(Vx::Uix::View* target) {
        ASSERT_NE(target, nullptr);
        window->layout();
        window->repaint();
        Ref<Vx::Uix::Rectangle> r = target->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }
    // Answers null if no button has the title, which clickView then reports; of several with the
    // same title the last one visited wins.
    Vx::Uix::Button* button(const std::string& title) {
        Vx::Uix::Button* found = nullptr;
        walk(view, [&](Vx::Uix::View* v) {
            if (auto* b = dynamic_cast<Vx::Uix::Button*>(v); b && text(b->text) == title) found = b;
        });
        return found;
    }
    // Replaces both fields and presses the real button, so the rules of Create are tested the way
    // a user meets them.
    void create(const std::string& parent, const std::string& name) {
        view->parentField->setText(str(parent));
        view->nameField->setText(str(name));
        clickView(button("Create"));
    }

    VxTest::ScratchFolder scratch;
    Ref<NewProjectApp> app;
    NewProjectView* view = nullptr;
    std::vector<std::string> events;
};

TEST_F(NewWorkspace, ThePanelStartsEmptyWithItsRowsInOrder) {
    EXPECT_EQ(text(app->title), "New workspace");
    EXPECT_EQ(app->placement, 1);
    EXPECT_TRUE(app->overlay);
    EXPECT_TRUE(app->singleton);
    std::vector<std::string> rows;
    // Takes only direct children, in order, and marks their kind: labels plain, buttons in square
    // brackets, text fields in angle brackets. The empty string in the expected list is a label
    // without text.
    for (const auto& child : *view->getChildren()) {
        if (auto* l = dynamic_cast<Vx::Uix::Label*>(child.get())) rows.push_back(text(l->text));
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(child.get())) rows.push_back("[" + text(b->text) + "]");
        if (auto* f = dynamic_cast<Vx::Uix::TextField*>(child.get())) rows.push_back("<" + text(f->getText()) + ">");
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"New workspace folder", "Location:", "<>", "[Browse...]",
                                              "Workspace name:", "<>", "Template:", "(none)",
                                              "[Choose template...]", "", "[Create]"}));
    EXPECT_FALSE(view->selectedTemplate);
}

TEST_F(NewWorkspace, CreateMakesTheFolderOpensItAndClosesThePanel) {
    const struct {
        std::string parent, name, folder;
    } cases[] = {
        // A volume name joins without "/"; here it is simply a name in the working folder.
        {"Work:", "Proj", "Work:Proj"},
        {scratch.path() + "/", "demo", scratch.path() + "/demo"},
        {scratch.path(), "demo2", scratch.path() + "/demo2"},
        // The name is used as typed.
        {scratch.path(), " spaced ", scratch.path() + "/ spaced "},
    };
    // A "/" is put between location and name only where needed: "Work:" and "Proj" give
    // "Work:Proj", and a location that already ends in "/" does not get a second one.
    for (const auto& c : cases) {
        // A successful Create closes the panel, so every case after the first needs a new app. It
        // takes over the old one's callbacks and thus writes to the same events.
        if (!panelOpen()) {
            app = make<NewProjectApp>(window.get(), app->onCreated, app->templateRunner);
            ASSERT_TRUE(open(app));
            view = static_cast<NewProjectView*>(app->content.get());
        }
        events.clear();
        create(c.parent, c.name);
        EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
        EXPECT_EQ(events, std::vector<std::string>{"open " + c.folder}) << c.folder;
        EXPECT_FALSE(panelOpen()) << c.folder;
    }
}

TEST_F(NewWorkspace, CreateRefusesWhatItCannotMakeAndStaysOpen) {
    // Relative paths in this test rely on the scratch folder being the working folder, so this is
    // the same "exists" that root + "/exists" names below.
    write("exists/keep.txt", "kept");
    std::string root = scratch.path();
    const struct {
        std::string parent, name, status;
    } cases[] = {
        {"", "", "Please pick a location."},
        {"", "name", "Please pick a location."},
        {root, "", "Please enter a workspace name."},
        {root, "exists", "Could not create: " + root + "/exists"},
        // Only one folder level is made.
        {root + "/missing/deeper", "proj", "Could not create: " + root + "/missing/deeper/proj"},
    };
    // One panel serves all cases, because a refusal leaves it open. The location is checked before
    // the name, so two empty fields give the location message.
    for (const auto& c : cases) {
        create(c.parent, c.name);
        EXPECT_EQ(text(view->statusLabel->text), c.status) << c.parent << " + " << c.name;
        EXPECT_TRUE(panelOpen());
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(read("exists/keep.txt"), "kept");
    // The failed attempt must not leave the upper part of the path behind.
    EXPECT_FALSE(fs::exists("missing"));
    // Nor may a refused Create put workspace files into the folder that was already there.
    EXPECT_FALSE(fs::exists(root + "/exists/.dovra"));
}

TEST_F(NewWorkspace, ABuiltInTemplatesMenusAreInTheFolderBeforeItOpens) {
    write("workspace-templates/starter.json",
          R"({"name":"Starter","menus":{"default":[{"name":"Build"}]}})");
    clickView(button("Choose template..."));
    HoverCardPanel* card = nullptr;
    // Searches the whole pane for the template's card; the last one found is used, and the only
    // template file written here is the starter.
    walk(pane.get(), [&](Vx::Uix::View* v) {
        if (auto* c = dynamic_cast<HoverCardPanel*>(v)) card = c;
    });
    ASSERT_NE(card, nullptr);
    clickView(card);
    EXPECT_EQ(text(view->templateLabel->text), "Starter");
    ASSERT_TRUE(view->selectedTemplate);

    create(scratch.path(), "seeded");
    std::string folder = scratch.path() + "/seeded";
    // The folder receives just the array under "default" as its menus file, not the whole
    // template, and it is there by the time the open callback reads it.
    EXPECT_EQ(events, std::vector<std::string>{"open " + folder + " with menus [{\"name\":\"Build\"}]"});
}

TEST_F(NewWorkspace, AnExtensionTemplateRunsAfterTheFolderOpenedAndThePanelClosed) {
    // A built-in file of the same id is the script's to apply later, not Create's.
    write("workspace-templates/kit-t.json", R"({"menus":{"default":[{"name":"Twin"}]}})");
    // Sets the choice directly instead of through a card, so no installed extension is needed.
    view->setTemplate(make<TemplateChoice>(str("kit-t"), str("Kit"), str(""), TemplateChoice::extensionKind,
                                           str("kit"), str("make.js")));
    EXPECT_EQ(text(view->templateLabel->text), "Kit");
    create(scratch.path(), "fromkit");
    std::string folder = scratch.path() + "/fromkit";
    // Opening comes first, and the run entry has no "(panel open)" suffix, so the panel was
    // already closed when the script started.
    EXPECT_EQ(events, (std::vector<std::string>{"open " + folder, "run kit-t kit make.js " + folder}));
    EXPECT_FALSE(fs::exists(folder + "/.dovra"));
}

TEST_F(NewWorkspace, BrowsePutsTheChosenFolderInTheLocation) {
    view->parentField->setText(str("/before"));
    // Without an answer the fake chooser acts like a cancelled one, and the location typed before
    // must stay.
    unsetenv("FAKE_ZENITY_ANSWER");
    clickView(button("Browse..."));
    EXPECT_EQ(text(view->parentField->getText()), "/before");

    // With an answer set, the chosen path replaces the old text completely.
    setenv("FAKE_ZENITY_ANSWER", scratch.path().c_str(), 1);
    clickView(button("Browse..."));
    EXPECT_EQ(text(view->parentField->getText()), scratch.path());
}

}  // namespace
