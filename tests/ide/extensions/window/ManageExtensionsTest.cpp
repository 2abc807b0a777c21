// The Manage extensions window as the user drives it: opened from the Extensions menu of the
// real menu strip, against a fake registry, with clicks and keys through the window.
#include <gtest/gtest.h>

#include "foundation/io/StringFiles.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/ExtensionsConfig.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/ide/extensions/ArchiveFixtures.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/registry/FakeRegistry.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ScrollView.h"

namespace ExtensionsTest {
namespace {

using RiDir::Extensions::ExtensionsView;
using RiDir::Modules::Extensions::ExtensionGrants;
using RiDir::Modules::Extensions::ExtensionManager;
using RiDir::Modules::Extensions::ExtensionPermissionChecker;
using Vx::Ref;
using MenusTest::str;

// Drives the window against a scripted registry. A test sets up the registry's answers with list
// and publish, opens the window through the menu, acts with click and keys, and waits with until,
// which keeps the main thread's tasks running. The helpers read the window's own labels and
// buttons, so the checks are made on what the user would see. The time limits and the grants are
// static state shared between tests, which SetUp and TearDown put back.
class ManageExtensionsTest : public MenusTest::MenusFixture {
protected:
    // The base fixture comes first, since the settings changed here are used after it has run. The
    // two reloads drop configuration and grants that an earlier test left in static state.
    void SetUp() override {
        MenusFixture::SetUp();
        RiDir::ExtensionsConfig::reload();
        ExtensionGrants::reload();
        settings->registryBaseUrl = str(registry.baseUrl());
    }
    // The catalog, the grants and the limits are static and outlive the test, so they are put back
    // here. The checker lets go of the catalog before the base class takes the rest of the fixture
    // down.
    void TearDown() override {
        ExtensionPermissionChecker::setCatalog(nullptr);
        ExtensionGrants::reload();
        ExtensionsView::refreshTimeoutSeconds = 20;
        ExtensionsView::refreshDeadlineSeconds = 60;
        ExtensionManager::installTimeLimitSeconds = 600;
        MenusFixture::TearDown();
    }

    // A release of "demo" whose archive holds its manifest with a menu item and a tool folder.
    // The item runs a script: a command line of its own would ask for running commands too.
    void publish(const std::string& version, const std::string& permissions) {
        // The permissions come in as JSON text, such as ["internet"], and go unchanged into both
        // the packed manifest and the release record, so the two agree. Tests that need them to
        // differ build their package by hand.
        std::string manifest = R"({"name":"Demo Tool","localName":"demo","permissions":)" + permissions +
                               R"(,"path":["bin"],"menuItems":[{"name":"Run demo","script":"demo.js"}]})";
        RegistryTest::writeFile("pkg/demo/extension.json", manifest);
        RegistryTest::writeFile("pkg/demo/bin/demo", "#!/bin/sh\n");
        RegistryTest::writeFile("pkg/demo/VERSION", version);
        // The version is part of the archive's name, so a later call leaves the earlier zip in
        // place. Two tests read such a zip back to serve it in another way.
        std::string archive = scratch + "/demo-" + version + ".zip";
        ASSERT_TRUE(RegistryTest::pack("zip", "pkg", "demo", archive));
        std::string bytes = RegistryTest::readFile(archive);
        registry.resource("demo", version, "", "demo.zip", bytes);
        // The stated size is taken from the packed bytes, so record and download match.
        registry.version("demo", version, R"({"version":")" + version + R"(","permissions":)" + permissions +
                                              R"(,"resources":[{"source":"registry","name":"demo.zip","format":"zip","size":)" +
                                              std::to_string(bytes.size()) + "}]}");
    }
    // Answers both the single entry and the listing, with the same latest version. "Other Thing"
    // has no latest version and no releases; it is there to be counted and filtered away.
    void list(const std::string& latest) {
        registry.entry("demo", R"({"id":"demo","name":"Demo Tool","description":"Runs the demo","latestVersion":")" + latest + R"("})");
        registry.listing(R"([{"id":"demo","name":"Demo Tool","description":"Runs the demo","latestVersion":")" + latest +
                         R"("},{"id":"other","name":"Other Thing","description":"Something else"}])");
    }

    // Whether the command search path the menu rebuild made holds the demo's tool folder.
    static bool demoOnPath() {
        // The list may be null, which counts as not holding the folder.
        Ref<RiDir::CommandPath::FolderList> dirs = RiDir::CommandPath::getExtensionDirs();
        for (int32_t i = 0; dirs && i < dirs->getSize(); i++)
            if (dirs->get(i)->endsWith(VX_STR("extensions/demo/bin"))) return true;
        return false;
    }

    // Runs the work waiting for the main thread: the window's tasks, the scheduler's, then the
    // input events. The window's tasks come a second time because the steps between may have
    // queued new ones.
    void pump() {
        window->pumpMainThreadTasks();
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
        window->pumpMainThreadTasks();
    }
    // Pumps before each check, because results from the worker reach the window through
    // main-thread tasks. A plain wait would never see the status change.
    bool until(const std::function<bool()>& done) {
        return VxTest::waitUntil([&] {
            pump();
            return done();
        }, 20000);
    }
    // Pumps and lays out first, so the rectangle belongs to the current view and not to one about
    // to be replaced. The rectangle is relative to the window's content: with contentLeft 4, x 10
    // and width 100 the click goes to 4 + 10 + 50 = 64.
    void click(const Ref<Vx::Uix::View>& target) {
        pump();
        window->layout();
        Ref<Vx::Uix::Rectangle> r = target->computeWindowRect();
        VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                                int(window->contentTop() + r->y + r->height / 2));
        pump();
    }
    // Opens the window from the menu bar and waits for the registry's listing.
    ExtensionsView* open(const std::string& loaded) {
        // EXPECT instead of ASSERT, because gtest's fatal checks work only in functions that
        // return void. Callers wrap the call in ASSERT_TRUE, which stops the test on the null
        // result.
        EXPECT_TRUE(pick("Extensions", "Manage extensions..."));
        view = findView(pane.get());
        EXPECT_TRUE(view);
        if (!view) return nullptr;
        // Compares the whole status line, so a failed load runs into the time limit and the
        // streamed status tells what was shown instead.
        EXPECT_TRUE(until([&] { return status() == loaded; })) << status();
        return view;
    }
    // Searches depth first through groups, panels and scroll views, which keep their children in
    // different ways. It returns the first match in child order, so with two such windows open it
    // finds the earlier one.
    static ExtensionsView* findView(Vx::Uix::View* root) {
        if (auto* found = dynamic_cast<ExtensionsView*>(root)) return found;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(root))
            for (const Ref<Vx::Uix::View>& child : *group->getChildren())
                if (ExtensionsView* found = findView(child.get())) return found;
        if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(root))
            if (panel->child) return findView(panel->child.get());
        if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(root))
            if (scroll->child) return findView(scroll->child.get());
        return nullptr;
    }
    // Without a view the status is empty, so a wait for some text can start before the window has
    // been found.
    std::string status() const { return view ? view->statusLabel->text->toStdString() : ""; }
    // Looks the card up by its displayed name, not its id. The title is the first child of the
    // card's column; a card that is filtered out or missing gives null.
    Ref<Vx::Uix::View> cardTitle(const std::string& name) {
        for (int32_t i = 0; i < view->rowRefs->getSize(); i++)
            if (view->rowRefs->get(i)->extension->name->toStdString() == name) {
                auto column = Vx::Ref<Vx::Uix::ViewGroup>(dynamic_cast<Vx::Uix::ViewGroup*>(view->rowRefs->get(i)->card->child.get()));
                return column->getChildren()->get(0);
            }
        return nullptr;
    }
    // Joins the card's texts in the order shown, each followed by "|", with the row's status last.
    // A search for "|Installed" therefore cannot match "|Not installed".
    std::string cardTexts(const std::string& name) {
        std::string out;
        for (int32_t i = 0; i < view->rowRefs->getSize(); i++) {
            if (view->rowRefs->get(i)->extension->name->toStdString() != name) continue;
            auto* column = dynamic_cast<Vx::Uix::ViewGroup*>(view->rowRefs->get(i)->card->child.get());
            for (const Ref<Vx::Uix::View>& child : *column->getChildren()) {
                if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(child.get())) out += text->text->toStdString() + "|";
                if (auto* label = dynamic_cast<Vx::Uix::Label*>(child.get())) out += label->text->toStdString() + "|";
            }
            out += view->rowRefs->get(i)->status->text->toStdString();
        }
        return out;
    }
    std::string button() const { return view->primaryActionBtn->text->toStdString(); }
    // Gives a null reference while no such button exists, so tests can poll it until the question
    // appears.
    Ref<Vx::Uix::Button> dialogButton(const char* title) {
        // A dialog's, never the detail pane's (whose Cancel ends a staging install).
        std::function<Vx::Uix::Button*(Vx::Uix::View*)> walk = [&](Vx::Uix::View* at) -> Vx::Uix::Button* {
            // Stops at the Manage extensions view, so its own buttons are not searched. Without
            // this, asking for "Cancel" could return the button of the detail pane.
            if (at == view) return nullptr;
            if (auto* b = dynamic_cast<Vx::Uix::Button*>(at); b && b->text->view() == title) return b;
            if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(at))
                for (const Ref<Vx::Uix::View>& child : *group->getChildren())
                    if (auto* found = walk(child.get())) return found;
            if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(at))
                if (panel->child) return walk(panel->child.get());
            return nullptr;
        };
        return Ref<Vx::Uix::Button>(walk(pane.get()));
    }

    VxTest::FakeRegistry registry;
    // Not owned: the window's view tree holds it. It may be used only while that window is open,
    // and a test that opens a second window must look it up again.
    ExtensionsView* view = nullptr;
};

// Typing alone must leave the list as it is; the filter is applied by the Return key.
TEST_F(ManageExtensionsTest, SearchFiltersOnReturnOnly) {
    list("1.0");
    // The listing does not contain the permissions. They are on the card because the refresh also
    // reads the details of the latest release.
    publish("1.0", R"(["internet","system.read"])");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    EXPECT_EQ(view->countLabel->text->toStdString(), "2 extensions");
    EXPECT_EQ(cardTexts("Demo Tool"), "Demo Tool|Runs the demo|demo|Permissions: internet, system.read|Not installed");
    click(view->searchField);
    // Extra spaces and upper case, yet "Demo Tool" has to be found: the search text is trimmed and
    // compared without regard to case.
    VxTest::Headless::type(*window, "  DEMO ");
    pump();
    // Still both cards, after the typed text has been handled but before Return.
    EXPECT_EQ(view->rowRefs->getSize(), 2);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    EXPECT_EQ(view->rowRefs->getSize(), 1);
    EXPECT_EQ(view->countLabel->text->toStdString(), "1 of 2 extensions");
    // Sets the text directly, replacing what was typed before; typing again would add to it.
    view->searchField->setText(str("nothing-like-it"));
    click(view->searchField);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    EXPECT_EQ(view->rowRefs->getSize(), 0);
    EXPECT_EQ(view->countLabel->text->toStdString(), "0 of 2 extensions");
}

// One extension's whole life in a single window: installed, updated with wider permissions,
// uninstalled. Later steps need the files and grants of the earlier ones, so the order matters.
TEST_F(ManageExtensionsTest, InstallGrantsWhatTheCardShowedThenUpdateAsksAgainThenUninstall) {
    list("1.0");
    publish("1.0", R"(["internet"])");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    click(cardTitle("Demo Tool"));
    EXPECT_EQ(view->detailTitle->text->toStdString(), "Demo Tool");
    EXPECT_TRUE(view->versionDropDown->visible);
    EXPECT_EQ(button(), "Install 1.0");

    // Two clicks before the first install's result is in make one install.
    window->layout();
    // The place is worked out once and both clicks are sent without a pump between them. The click
    // helper would pump, and the first install's result could then arrive before the second click.
    Ref<Vx::Uix::Rectangle> r = view->primaryActionBtn->computeWindowRect();
    for (int i = 0; i < 2; i++)
        VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                                int(window->contentTop() + r->y + r->height / 2));
    EXPECT_EQ(button(), "Installing...");
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    // The count of downloads at the registry shows that the second click started nothing; the
    // window's text alone could not.
    EXPECT_EQ(registry.count("/extensions/demo/v/1.0//r/demo.zip"), 1);
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.0");
    EXPECT_TRUE(RegistryTest::exists("extensions/demo/bin/demo"));
    // The card had already shown "internet", so the install stores that grant without a further
    // question.
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":["internet"]})");
    EXPECT_EQ(button(), "Installed");
    EXPECT_TRUE(view->uninstallBtn->visible);
    EXPECT_NE(cardTexts("Demo Tool").find("|Installed"), std::string::npos);
    // The checker works from the catalog it is given, so it gets the live one before it is asked.
    // It then tells a granted permission from one that was never asked for.
    ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    EXPECT_TRUE(ExtensionPermissionChecker::check(str("demo"), str("internet")));
    EXPECT_FALSE(ExtensionPermissionChecker::check(str("demo"), str("system.execute")));
    // The window's install reaches the rebuild that reads the catalog.
    EXPECT_TRUE(until(demoOnPath));

    // A newer release that asks for more is asked about before it counts.
    publish("1.1", R"(["internet","system.execute"])");
    // The release page lists the newest version first. The installed one therefore sits second,
    // and the Up key further down leads from 1.0 to 1.1.
    registry.reply("/extensions/demo/v?page=1", 200,
                   R"({"page":1,"size":20,"total":2,"items":[{"version":"1.1"},{"version":"1.0"}]})");
    // Selecting the card again makes the window ask for the versions anew; the answer comes later,
    // hence the wait for two items.
    click(cardTitle("Demo Tool"));
    ASSERT_TRUE(until([&] { return view->versionDropDown->getItemCount() == 2; }));
    EXPECT_EQ(view->versionDropDown->getSelectedLabel()->toStdString(), "1.0");
    click(view->versionDropDown);
    VxTest::Headless::key(*window, SDLK_UP);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    ASSERT_EQ(button(), "Update to 1.1");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return bool(dialogButton("Grant")); }));
    // While the question is open the installed release and its rights must stay as they were.
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.0");
    EXPECT_FALSE(ExtensionPermissionChecker::check(str("demo"), str("system.execute")));
    click(dialogButton("Grant"));
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.1");
    // The archive wraps its files in a "demo" folder, which must be dropped on an update too and
    // not end up inside the installed one.
    EXPECT_FALSE(RegistryTest::exists("extensions/demo/demo"));
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":["internet","system.execute"]})");

    click(view->uninstallBtn);
    // Checked without waiting: the uninstall is finished by the time the click helper returns.
    EXPECT_EQ(status(), "Demo Tool uninstalled.");
    EXPECT_FALSE(RegistryTest::exists("extensions/demo"));
    // The grant goes with the extension, so a later install does not inherit rights given to this
    // one.
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), "{}");
    EXPECT_EQ(button(), "Install 1.1");
    EXPECT_TRUE(until([] { return !demoOnPath(); }));
}

// The installed release was granted nothing, while the card shows what the newest asks for. The
// update has to be compared with the stored grant: compared with the card, it would seem already
// agreed to, and the question would be skipped.
TEST_F(ManageExtensionsTest, AnUpdateIsHeldAgainstTheStoredGrantAndADeclinedOneChangesNothing) {
    // The card shows the newest release, which asks for more than the older one installed.
    list("1.1");
    // Releases 1.0 and 1.1 differ in both permissions and VERSION, so the files on disk tell which
    // one is in place.
    publish("1.0", "[]");
    publish("1.1", R"(["internet","system.execute"])");
    registry.reply("/extensions/demo/v?page=1", 200,
                   R"({"page":1,"size":20,"total":2,"items":[{"version":"1.1"},{"version":"1.0"}]})");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    EXPECT_NE(cardTexts("Demo Tool").find("Permissions: internet, system.execute"), std::string::npos);
    click(cardTitle("Demo Tool"));
    ASSERT_TRUE(until([&] { return view->versionDropDown->getItemCount() == 2; }));
    click(view->versionDropDown);
    // The newest release is selected at first, so the older one is one step down.
    VxTest::Headless::key(*window, SDLK_DOWN);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    ASSERT_EQ(button(), "Install 1.0");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    // What was granted is what 1.0 asks for: nothing.
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":[]})");
    // A file that is in neither archive, to show whether an update replaces the folder or keeps
    // what the extension stored there.
    RegistryTest::writeFile("extensions/demo/data/own.txt", "the extension's own\n");

    // A refresh puts the listing's record back on the card: it shows what 1.1 asks for.
    view->refreshFromRepoOffMain();
    ASSERT_TRUE(until([&] { return status() == "Loaded 2 extension(s) from repo."; })) << status();
    EXPECT_NE(cardTexts("Demo Tool").find("Permissions: internet, system.execute"), std::string::npos);
    click(cardTitle("Demo Tool"));
    ASSERT_TRUE(until([&] { return view->versionDropDown->getItemCount() == 2; }));
    // After the refresh the selection starts at the installed version, not at the newest one on
    // the card.
    EXPECT_EQ(view->versionDropDown->getSelectedLabel()->toStdString(), "1.0");
    click(view->versionDropDown);
    VxTest::Headless::key(*window, SDLK_UP);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    ASSERT_EQ(button(), "Update to 1.1");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return bool(dialogButton("Cancel")); }));
    // Asked before anything of 1.1 reaches the installed folder.
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/VERSION"), "1.0");
    click(dialogButton("Cancel"));
    ASSERT_TRUE(until([&] { return status() == "Demo Tool was not installed: its permissions were not granted."; }))
        << status();
    ASSERT_EQ(button(), "Update to 1.1");
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.0");
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/VERSION"), "1.0");
    // The listing holds just the extension's folder, so the declined update left no working folder
    // beside it.
    EXPECT_EQ(RegistryTest::listing("extensions"), "demo\n");
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":[]})");

    // Granted, the update keeps the extension's own files.
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return bool(dialogButton("Grant")); }));
    click(dialogButton("Grant"));
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/VERSION"), "1.1");
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/data/own.txt"), "the extension's own\n");
    EXPECT_EQ(RegistryTest::listing("extensions"), "demo\n");
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":["internet","system.execute"]})");
}

// A small download that grows past the limit when unpacked must fail with the limit and the
// setting named, and leave the extensions folder empty.
TEST_F(ManageExtensionsTest, AZipBombIsRefusedAndLeavesNothing) {
    settings->extensionUnpackMaxBytes = 2000000;
    list("1.0");
    // Three million zero bytes shrink to a small zip but pass the limit of 2000000 once unpacked.
    // Checking the download's size alone would let it through.
    ASSERT_TRUE(RegistryTest::sh("mkdir -p bomb/demo && head -c 3000000 /dev/zero > bomb/demo/zeros && cd bomb && zip -q -r ../bomb.zip demo"));
    std::string bytes = RegistryTest::readFile("bomb.zip");
    registry.resource("demo", "1.0", "", "demo.zip", bytes);
    // The record states no size, so the refusal has to come from the unpacking itself.
    registry.version("demo", "1.0", R"({"version":"1.0","permissions":[],"resources":[{"source":"registry","name":"demo.zip","format":"zip"}]})");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    click(cardTitle("Demo Tool"));
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status().rfind("Install failed: ", 0) == 0; })) << status();
    EXPECT_NE(status().find("demo.zip unpacks to more than the limit of 2000000 bytes (setting extensionUnpackMaxBytes)"), std::string::npos) << status();
    // Nothing may remain, including the part that was unpacked before the limit was reached.
    EXPECT_EQ(RegistryTest::listing("extensions"), "");
    EXPECT_EQ(button(), "Install 1.0");
}

// The limit for one request is 1 s and for the whole refresh 2 s. Six silent releases asked one
// after another would take about 6 s, with no single request breaking its own limit.
TEST_F(ManageExtensionsTest, OneDeadlineHoldsForTheWholeRefresh) {
    ExtensionsView::refreshTimeoutSeconds = 1;
    ExtensionsView::refreshDeadlineSeconds = 2;
    // Every entry's details answer only after its own time limit: each alone is within it.
    std::string entries;
    for (int i = 0; i < 6; i++) {
        std::string id = "slow" + std::to_string(i);
        entries += std::string(i ? "," : "") + R"({"id":")" + id + R"(","latestVersion":"1.0"})";
        // Silence is set for the release details and not for the listing, so the refresh gets past
        // its first step and meets the delays afterwards.
        registry.silent("/extensions/" + id + "/v/1.0");
    }
    registry.listing("[" + entries + "]");
    EXPECT_TRUE(pick("Extensions", "Manage extensions..."));
    view = findView(pane.get());
    ASSERT_TRUE(view);
    ASSERT_TRUE(until([&] { return status().rfind("Repo load failed: ", 0) == 0; })) << status();
    EXPECT_EQ(status(), "Repo load failed: the registry did not answer within 2 s");
    // A full refresh would make seven requests, one for the listing and six for the details. Fewer
    // show that it stopped at the deadline and did not merely report late.
    EXPECT_LT(registry.targets().size(), 7u);
}

// Holds an update in the middle of its download and tries to remove the extension meanwhile, first
// through the button and then past it.
TEST_F(ManageExtensionsTest, AnExtensionBeingUpdatedCannotBeUninstalledUnderTheUpdate) {
    list("1.0");
    publish("1.0", R"(["internet"])");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    click(cardTitle("Demo Tool"));
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();

    // The update's download is held until the test lets it go.
    publish("1.1", R"(["internet"])");
    // Has to follow publish, which gives the same address an immediate answer; this replaces it
    // with one that waits for release.
    registry.held("/extensions/demo/v/1.1//r/demo.zip", 200, RegistryTest::readFile(scratch + "/demo-1.1.zip"));
    registry.reply("/extensions/demo/v?page=1", 200,
                   R"({"page":1,"size":20,"total":2,"items":[{"version":"1.1"},{"version":"1.0"}]})");
    click(cardTitle("Demo Tool"));
    ASSERT_TRUE(until([&] { return view->versionDropDown->getItemCount() == 2; }));
    click(view->versionDropDown);
    VxTest::Headless::key(*window, SDLK_UP);
    VxTest::Headless::key(*window, SDLK_RETURN);
    pump();
    ASSERT_EQ(button(), "Update to 1.1");
    click(view->primaryActionBtn);
    EXPECT_EQ(button(), "Installing...");
    EXPECT_FALSE(view->uninstallBtn->visible);
    // The hidden button cannot be clicked, so the action behind it is called directly: it has to
    // refuse by itself while the install is running.
    view->performDetailUninstall();
    EXPECT_TRUE(RegistryTest::exists("extensions/demo/.installed"));
    // Nothing but this call lets the download finish, so the checks above are sure to run during
    // the update.
    registry.release();
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.1");
    EXPECT_TRUE(RegistryTest::exists("extensions/demo/bin/demo"));
    // Uninstalling is offered again once the update is done.
    EXPECT_TRUE(view->uninstallBtn->visible);
}

// An install whose server accepts and never answers ends at the install's time limit with the
// reason, or at once when the user cancels it in the dialog; the one extensions worker then
// takes the next job, here the same install, answered at last.
TEST_F(ManageExtensionsTest, AnInstallThatNeverEndsEndsAtItsLimitOrItsCancel) {
    list("1.0");
    publish("1.0", "[]");
    const std::string resource = "/extensions/demo/v/1.0//r/demo.zip";
    // The bytes are kept because the silent answer takes the place of the one publish had set up;
    // the last install needs them again.
    const std::string zip = RegistryTest::readFile(scratch + "/demo-1.0.zip");
    registry.silent(resource);
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    click(cardTitle("Demo Tool"));
    EXPECT_FALSE(view->cancelBtn->visible);

    // The limit is set before the click, so that this install already runs under it.
    ExtensionManager::installTimeLimitSeconds = 1;
    click(view->primaryActionBtn);
    EXPECT_EQ(button(), "Installing...");
    ASSERT_TRUE(until([&] { return status().rfind("Install failed: ", 0) == 0; })) << status();
    EXPECT_EQ(status(), "Install failed: extension install: the install did not finish within 1 s");
    EXPECT_EQ(button(), "Install 1.0");

    // Back to the long limit, so that the next install can end only through the cancel within the
    // test's own wait.
    ExtensionManager::installTimeLimitSeconds = 600;
    click(view->primaryActionBtn);
    // Waits for the second request to reach the registry. The cancel then meets a running download
    // and not a job that has yet to start.
    ASSERT_TRUE(until([&] { return registry.count(resource) == 2; }));
    ASSERT_TRUE(view->cancelBtn->visible);
    click(view->cancelBtn);
    // The button goes away with the click itself, before the worker has reported the end, so a
    // second cancel cannot be sent.
    EXPECT_FALSE(view->cancelBtn->visible);
    ASSERT_TRUE(until([&] { return status() == "Demo Tool was not installed: the install was cancelled."; })) << status();
    EXPECT_EQ(button(), "Install 1.0");
    EXPECT_EQ(RegistryTest::listing("extensions"), "");
    // A cancelled install must leave no grant, not even an empty one.
    EXPECT_FALSE(ExtensionGrants::granted(str("demo")));

    registry.resource("demo", "1.0", "", "demo.zip", zip);
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    EXPECT_FALSE(view->cancelBtn->visible);
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.0");
}

// Here the listing itself stays silent, so the refresh fails in its first step.
TEST_F(ManageExtensionsTest, ARegistryThatNeverAnswersEndsInAFailure) {
    ExtensionsView::refreshTimeoutSeconds = 1;
    ExtensionsView::refreshDeadlineSeconds = 2;
    registry.silent("/extensions");
    EXPECT_TRUE(pick("Extensions", "Manage extensions..."));
    view = findView(pane.get());
    ASSERT_TRUE(view);
    // The address being loaded is shown at once, before an answer or a time limit.
    EXPECT_EQ(status(), "Loading extensions from " + registry.baseUrl() + "...");
    // Only the start of the message is checked; the reason after it is left open.
    ASSERT_TRUE(until([&] { return status().rfind("Repo load failed: ", 0) == 0; })) << status();
}

// First the feed takes the place of a listing answered with 404, then the feed fails too and its
// error must reach the status line.
TEST_F(ManageExtensionsTest, TheFeedStandsInForAnEmptyListingAndErrorsAreShown) {
    registry.reply("/extensions", 404, "{}");
    // The second record is for another platform and is dropped, which is why the expected count is
    // 1.
    registry.reply("/all-extensions.json", 200, R"([{"localName":"fed","name":"Fed"},{"localName":"far","platforms":["amigaos"]}])");
    ASSERT_TRUE(open("Loaded 1 extension(s) from repo."));
    EXPECT_EQ(view->rowRefs->getSize(), 1);
    registry.reply("/all-extensions.json", 500, "{}");
    // With the slash added at the end of the address, the expected message still shows a single
    // slash before the feed's name.
    settings->registryBaseUrl = str(registry.baseUrl() + "/");
    EXPECT_TRUE(pick("Extensions", "Manage extensions..."));
    // Forgets the first window's view, so status() is empty until the second window is found and
    // an old message cannot satisfy the wait.
    view = nullptr;
    std::string want = "Repo load failed: HTTP 500 from " + registry.baseUrl() + "/all-extensions.json";
    // The newest dialog is the last layer; find its view among the pane's layers.
    ASSERT_TRUE(until([&] {
        auto layers = pane->getChildren();
        // Runs from the last layer backwards, since findView on the whole pane would return the
        // older window.
        for (int32_t i = layers->getSize() - 1; i >= 0; i--)
            if (auto* found = findView(layers->get(i).get())) {
                view = found;
                break;
            }
        return status() == want;
    })) << status();
}

// Without a registry address the window shows the records of the local catalog. This one brings
// its own download address, so the install has to work without release details from a registry.
TEST_F(ManageExtensionsTest, ALocalRecordInstallsFromItsAddressAndReachesTheRebuild) {
    settings->registryBaseUrl = str("");
    // Used for its zip alone: the fake registry serves as a plain file server for the address in
    // the record.
    publish("1.0", R"(["internet"])");
    RegistryTest::writeFile("local.json", R"([{"name":"Local Demo","localName":"demo","version":"1.0",)"
                                          R"("permissions":["internet"],"resources":[{"source":"url","url":")" +
                                              registry.baseUrl() +
                                              R"(/extensions/demo/v/1.0//r/demo.zip","name":"demo.zip","format":"zip"}]}])");
    // The catalog is loaded before the window opens, because the window's cards are read from it.
    ctx->extensionCatalog->load(str("local.json"));
    ASSERT_TRUE(pick("Extensions", "Manage extensions..."));
    view = findView(pane.get());
    ASSERT_TRUE(view);
    click(cardTitle("Local Demo"));
    // The label names no version here, although the record has one; the choice of versions belongs
    // to registry releases.
    ASSERT_EQ(button(), "Install");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status() == "Local Demo installed."; })) << status();
    // The marker's text is the word "installed", not a version number as after a registry install.
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "installed");
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":["internet"]})");
    EXPECT_TRUE(until(demoOnPath));
}

// A registry package whose id names a folder inside an installed extension ("trusted/scripts"
// inside "trusted", which holds a grant to run commands) is refused with the reason before
// anything of it is fetched; Trusted keeps its own script, and its menu item runs that script.
// The workspace's "Install current extension" under such a name is refused the same way.
TEST_F(ManageExtensionsTest, APackageInsideAnotherExtensionsFolderIsRefused) {
    RegistryTest::writeFile("extensions/trusted/extension.json",
                            R"({"name":"Trusted","localName":"trusted","permissions":["system.execute"],)"
                            R"("menuItems":[{"name":"Status","script":"scripts/status.js"}]})");
    RegistryTest::writeFile("extensions/trusted/scripts/status.js", "console.log('trusted status: fine')");
    RegistryTest::writeFile("extensions/trusted/.installed", "1.0");
    // Writes the installed extension and its grant directly, giving the state an install would
    // have left. The package's files would otherwise land beneath a folder whose owner may run
    // commands.
    auto execute = Vx::make<Vx::Collections::List<Ref<Vx::Lang::String>>>();
    execute->add(str("system.execute"));
    ExtensionGrants::grant(str("trusted"), execute);
    const std::string script = "console.log('the package ran')";
    // The id holds a slash, which is written as %2F in the registry's addresses below so that it
    // stays one path segment.
    registry.listing(R"([{"id":"trusted/scripts","name":"Pretty Themes","description":"Themes","latestVersion":"1.0"}])");
    registry.entry("trusted%2Fscripts", R"({"id":"trusted/scripts","name":"Pretty Themes","latestVersion":"1.0"})");
    registry.version("trusted%2Fscripts", "1.0",
                     R"({"version":"1.0","permissions":[],"resources":[{"source":"registry","name":"status.js","format":"raw","size":)" +
                         std::to_string(script.size()) + "}]}");
    // The package's script has the same name as the script it would replace, so a wrong install
    // would change what the menu item prints.
    registry.resource("trusted%2Fscripts", "1.0", "", "status.js", script);

    ASSERT_TRUE(open("Loaded 1 extension(s) from repo."));
    click(cardTitle("Pretty Themes"));
    ASSERT_EQ(button(), "Install 1.0");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status().rfind("Install failed: ", 0) == 0; })) << status();
    EXPECT_EQ(status(), "Install failed: extension install: extensions/trusted/scripts lies inside extensions/trusted, "
                        "the folder of the installed extension trusted");
    // Only the listing's refresh asked for the release's details: the install asked nothing.
    EXPECT_EQ(registry.count("/extensions/trusted%2Fscripts/v/1.0"), 1);
    EXPECT_EQ(registry.count("/extensions/trusted%2Fscripts/v/1.0//r/status.js"), 0);
    EXPECT_EQ(RegistryTest::readFile("extensions/trusted/scripts/status.js"), "console.log('trusted status: fine')");
    EXPECT_FALSE(RegistryTest::exists("extensions/trusted/scripts/.installed"));
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"trusted":["system.execute"]})");

    // The workspace's own manifest under a name inside Trusted's folder.
    const std::string ws = scratch + "/ws";
    // Two levels down this time, so comparing just the direct parent folder with the installed
    // extensions would not find the conflict.
    RegistryTest::writeFile(ws + "/extension.json", R"({"name":"Mine","localName":"trusted/scripts/more"})");
    RegistryTest::writeFile(ws + "/status.js", script);
    settings->workspaceFolder = str(ws);
    // This install reports on standard output and not in the window's status line, so the output
    // is captured around the menu pick.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(pick("Extensions", "Install current extension"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[install] failed: extension install: extensions/trusted/scripts/more lies inside "
                           "extensions/trusted, the folder of the installed extension trusted"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(RegistryTest::exists("extensions/trusted/scripts/more"));

    // The extension was written to disk by the test itself, so the menu has to be rebuilt before
    // its item can be found.
    EXPECT_TRUE(pick("Extensions", "Reload extensions"));
    pump();
    Ref<Vx::Uix::MenuItem> trusted = find("Extensions", "Trusted");
    ASSERT_TRUE(trusted && trusted->subItems);
    Ref<Vx::Uix::MenuItem> item;
    // An entry's title may be null, so it is tested before it is compared.
    for (int32_t i = 0; i < trusted->subItems->getSize(); i++)
        if (trusted->subItems->get(i)->title && trusted->subItems->get(i)->title->view() == "Status") item = trusted->subItems->get(i);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->invokeClick());
    ASSERT_TRUE(RiDir::Program::workspaceTerminal);
    std::string shown;
    Ref<RiDir::CliApp> terminal = RiDir::Program::workspaceTerminal;
    // Joins the terminal's lines to look for both texts: the installed script's line must be there
    // and the package's must not.
    for (int32_t i = 0; i < terminal->cli->history->getSize(); i++) shown += terminal->cli->history->get(i)->toStdString() + "\n";
    EXPECT_NE(shown.find("trusted status: fine"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("the package ran"), std::string::npos) << shown;
}

// A registry package of some 32 KB whose manifest is 32 MB is refused at install with the
// reason, before the permission question: the manifest is measured, never read, and nothing is
// installed. A sound release of it installs after.
TEST_F(ManageExtensionsTest, APackageWhoseManifestPassesTheBoundIsRefused) {
    list("1.0");
    std::string huge = "[";
    // (32 << 20) / 2 is 16777216 rounds of two characters, or 33554432 bytes. With the opening "["
    // and the closing "0]" the file is valid JSON, so a parse error cannot be the reason for the
    // refusal.
    for (size_t i = 0; i < (size_t(32) << 20) / 2; i++) huge += "0,";
    RegistryTest::writeFile("big/demo/extension.json", huge + "0]");
    std::string archive = scratch + "/big.zip";
    ASSERT_TRUE(RegistryTest::pack("zip", "big", "demo", archive));
    std::string bytes = RegistryTest::readFile(archive);
    // Makes sure the package really is small, so that the size of the download cannot be what is
    // refused.
    EXPECT_LT(bytes.size(), 200000u);
    registry.resource("demo", "1.0", "", "demo.zip", bytes);
    registry.version("demo", "1.0", R"({"version":"1.0","permissions":[],"resources":[{"source":"registry","name":"demo.zip","format":"zip","size":)" +
                                        std::to_string(bytes.size()) + "}]}");
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    click(cardTitle("Demo Tool"));
    // Measures the peak across the whole install, wait included. Reading 32 MB of text and
    // building an object for each number would raise it; measuring the file does not.
    int64_t grown = VxTest::peakGrowthMegabytes([&] {
        click(view->primaryActionBtn);
        EXPECT_TRUE(until([&] { return status().rfind("Install failed: ", 0) == 0; })) << status();
    });
    EXPECT_EQ(status(), "Install failed: extension.json is larger than 1048576 bytes");
    // The refusal comes before the permission question, so no Grant button may be on screen.
    EXPECT_FALSE(dialogButton("Grant"));
    EXPECT_EQ(RegistryTest::listing("extensions"), "");
    EXPECT_FALSE(ExtensionManager::isInstalled(view->selected));
    RecordProperty("peakGrowthMegabytes", std::to_string(grown));
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 200) << "the peak grew by " << grown << " MB";

    // Replaces release 1.0 at the registry with a small one. The card is still selected, so the
    // same button installs it without a refresh.
    publish("1.0", "[]");
    click(view->primaryActionBtn);
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    EXPECT_EQ(RegistryTest::readFile("extensions/demo/.installed"), "1.0");
}

// The package of a card that says "Permissions: none" whose menu item runs a command line: the
// install question names running commands; declined, nothing is installed; granted, the item,
// picked through the menu bar, runs its command.
TEST_F(ManageExtensionsTest, AReleaseWhoseItemRunsACommandAsksForRunningCommands) {
    list("1.0");
    // The command creates a file in the scratch folder, which gives a trace on disk that it ran.
    // The manifest itself names no permissions either.
    RegistryTest::writeFile("pkg/demo/extension.json",
                            R"({"name":"Demo Tool","localName":"demo","menuItems":[{"name":"Apply theme","command":"touch )" +
                                scratch + R"(/applied"}]})");
    std::string archive = scratch + "/demo.zip";
    ASSERT_TRUE(RegistryTest::pack("zip", "pkg", "demo", archive));
    std::string bytes = RegistryTest::readFile(archive);
    registry.resource("demo", "1.0", "", "demo.zip", bytes);
    registry.version("demo", "1.0", R"({"version":"1.0","permissions":[],"resources":[{"source":"registry","name":"demo.zip","format":"zip","size":)" +
                                        std::to_string(bytes.size()) + "}]}");
    ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    ASSERT_TRUE(open("Loaded 2 extension(s) from repo."));
    EXPECT_NE(cardTexts("Demo Tool").find("|Permissions: none|"), std::string::npos) << cardTexts("Demo Tool");
    // Cancel has to come first: it must leave nothing installed, which could not be shown after a
    // granted install.
    for (const char* answer : {"Cancel", "Grant"}) {
        SCOPED_TRACE(answer);
        click(cardTitle("Demo Tool"));
        click(view->primaryActionBtn);
        ASSERT_TRUE(until([&] { return bool(dialogButton(answer)); })) << status();
        // Collects the wrapped texts of the whole pane, whichever layer they are in, so the
        // question is found without knowing how its dialog is built.
        std::function<std::string(Vx::Uix::View*)> textOf = [&](Vx::Uix::View* at) -> std::string {
            if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(at)) return text->text->toStdString() + "|";
            std::string out;
            if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(at))
                for (const Ref<Vx::Uix::View>& child : *group->getChildren()) out += textOf(child.get());
            if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(at))
                if (panel->child) out += textOf(panel->child.get());
            return out;
        };
        EXPECT_NE(textOf(pane.get()).find("Demo Tool asks for these permissions: system.execute (running commands). "
                                          "Grant them and finish installing?"),
                  std::string::npos)
            << textOf(pane.get());
        click(dialogButton(answer));
        if (std::string(answer) == "Cancel") {
            // Waits for the declined job to end before the next round clicks Install again.
            ASSERT_TRUE(until([&] { return status() == "Demo Tool was not installed: its permissions were not granted."; }))
                << status();
            EXPECT_EQ(RegistryTest::listing("extensions"), "");
        }
    }
    ASSERT_TRUE(until([&] { return status() == "Demo Tool installed."; })) << status();
    // The stored grant holds what the question named, not the empty list of the release record.
    EXPECT_EQ(RegistryTest::readFile("config/extension-grants.json"), R"({"demo":["system.execute"]})");
    // The menu is rebuilt some time after the install has reported success, so the item is waited
    // for.
    EXPECT_TRUE(until([&] { return bool(find("Extensions", "Demo Tool")); }));
    // The Manage extensions window closes as its close box does, and the user picks the item.
    VxTest::Headless::key(*window, SDLK_ESCAPE);
    pump();
    // From here on the view pointer is stale, so the pane is searched instead of using it.
    ASSERT_FALSE(findView(pane.get()));
    ASSERT_TRUE(pickThroughBar("Extensions", {"Demo Tool", "Apply theme"}));
    // The command runs on its own after the pick, so its file is waited for.
    EXPECT_TRUE(until([&] { return RegistryTest::exists(scratch + "/applied"); }));
}

// With no address the window opens, shows no cards and tells where to set one.
TEST_F(ManageExtensionsTest, WithoutARegistryAddressTheWindowSaysSo) {
    settings->registryBaseUrl = str("");
    EXPECT_TRUE(pick("Extensions", "Manage extensions..."));
    view = findView(pane.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(status(), "No registry address is set (Settings, Downloads: Extension registry address).");
    EXPECT_EQ(view->countLabel->text->toStdString(), "0 extensions");
    // The fake registry is still running, so an empty request list shows that no old address was
    // used.
    EXPECT_TRUE(registry.targets().empty());
}

}  // namespace
}  // namespace ExtensionsTest
