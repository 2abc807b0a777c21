// The Extensions menu with an installed extension: its submenu, its plain and generated items,
// and a script item that runs its script, whose console line shows in the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "foundation/io/StringFiles.h"
#include "ide/apps/AppPanel.h"
#include "ide/forms/Row.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/ViewText.h"

namespace MenusTest {
namespace {

class ExtensionsMenu : public MenusFixture {
protected:
    void install(const std::string& name, const std::string& manifest) {
        ::mkdir("extensions", 0755);
        std::string dir = "extensions/" + name;
        ::mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/extension.json") << manifest;
        std::ofstream(dir + "/.installed") << "1.0.0";
    }
    void file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    Ref<Vx::Uix::MenuItem> submenu(const char* title) { return find("Extensions", title); }
    static Ref<Vx::Uix::MenuItem> child(const Ref<Vx::Uix::MenuItem>& parent, const char* title) {
        for (int32_t i = 0; parent && parent->subItems && i < parent->subItems->getSize(); i++)
            if (parent->subItems->get(i)->title && parent->subItems->get(i)->title->view() == title)
                return parent->subItems->get(i);
        return nullptr;
    }
    void rebuild() {
        EXPECT_TRUE(pick("Extensions", "Reload extensions"));
        Vx::Threading::TaskScheduler::handleMainTasks();
    }
    // The first view of the tree, depth first, that `wanted` picks.
    static Vx::Uix::View* viewIn(Vx::Uix::View* view, const std::function<bool(Vx::Uix::View*)>& wanted) {
        if (wanted(view)) return view;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
            for (const auto& child : *group->getChildren())
                if (Vx::Uix::View* found = viewIn(child.get(), wanted)) return found;
        } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
            return viewIn(panel->getChild().get(), wanted);
        }
        return nullptr;
    }
    // The list row of a form in the left side bar that shows this label.
    Vx::Uix::View* rowShowing(const std::string& text) {
        return viewIn(ctx->leftSlot.get(), [&](Vx::Uix::View* view) {
            return dynamic_cast<RiDir::Forms::Row*>(view) && viewIn(view, [&](Vx::Uix::View* inner) {
                       auto* label = dynamic_cast<Vx::Uix::Label*>(inner);
                       return label && label->text && label->text->toStdString() == text;
                   });
        });
    }
    // Clicks the row, as the user does.
    void clickRow(const std::string& text) {
        window->layout();
        Vx::Uix::View* row = rowShowing(text);
        ASSERT_TRUE(row) << "no form row " << text;
        Ref<Vx::Uix::Rectangle> r = row->computeWindowRect();
        VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                                int(window->contentTop() + r->y + r->height / 2));
    }
    // The text of the dialog on top of the window; empty when none shows.
    std::string dialogText(int layers) {
        if (pane->getChildren()->getSize() <= layers) return {};
        return VxTest::firstWrappedText(pane->getChildren()->get(layers).get());
    }
    void answer(int layers, const char* caption) {
        ASSERT_EQ(pane->getChildren()->getSize(), layers + 1) << "no dialog for " << caption;
        window->layout();
        Ref<Vx::Uix::Button> button = buttonIn(pane->getChildren()->get(layers).get(), caption);
        ASSERT_TRUE(button) << caption;
        Ref<Vx::Uix::Rectangle> r = button->computeWindowRect();
        VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                                int(window->contentTop() + r->y + r->height / 2));
        EXPECT_EQ(pane->getChildren()->getSize(), layers) << caption;
    }
    static bool exists(const std::string& path) { return Vx::IO::File(str(path)).exists(); }
    static std::string readFile(const std::string& path) { return Vx::IO::readFromFile(str(path))->toStdString(); }
    // Whether the file appears while the command line's work is handed back to the main thread
    // (which starts what it has queued).
    static bool done(const std::string& path) {
        return VxTest::waitUntil(
            [&] {
                Vx::Threading::TaskScheduler::handleMainTasks();
                return exists(path);
            },
            30000);
    }
    static std::string shown(const Ref<RiDir::CliApp>& terminal) {
        std::string text;
        for (int32_t i = 0; i < terminal->cli->history->getSize(); i++) text += terminal->cli->history->get(i)->toStdString() + "\n";
        return text;
    }
};

TEST_F(ExtensionsMenu, AScriptItemRunsItsScriptAndItsConsoleLineShowsInTheCommandLine) {
    install("demo", R"({"name":"Demo","localName":"demo","menuItems":[
        {"name":"Say hello","script":"main.js"},
        {"name":"Tools","menuFrom":{"source":"rows.json","label":"Run ${name}","command":"echo ${name}"}}]})");
    file("extensions/demo/main.js", "console.log('hello from ' + dovra.platform); dovra.menu.refresh()");
    file("extensions/demo/rows.json", R"([{"name":"one"},{"name":"two"}])");
    install("quiet", R"({"name":"Quiet","localName":"quiet","menuItems":[]})");
    rebuild();

    Ref<Vx::Uix::MenuItem> demo = submenu("Demo");
    ASSERT_TRUE(demo);
    EXPECT_FALSE(submenu("Quiet"));
    ASSERT_EQ(demo->subItems->getSize(), 4);
    EXPECT_TRUE(demo->subItems->get(1)->separator);
    EXPECT_TRUE(child(demo, "Tools: Run one"));
    EXPECT_TRUE(child(demo, "Tools: Run two"));

    Ref<Vx::Uix::MenuItem> hello = child(demo, "Say hello");
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->invokeClick());
    Ref<RiDir::CliApp> terminal = RiDir::Program::workspaceTerminal;
    ASSERT_TRUE(terminal);
    EXPECT_NE(shown(terminal).find("hello from linux-x64\n"), std::string::npos) << shown(terminal);
    // The terminal was opened to show the line.
    EXPECT_GT(ctx->bottomSlot->getChildren()->getSize(), 0);
    // The script's refresh asked for a new menu, which comes on the main-thread queue.
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_TRUE(submenu("Demo"));
}

TEST_F(ExtensionsMenu, AnUncaughtErrorOrAnEndlessScriptLeavesTheIdeGoing) {
    install("demo", R"({"name":"Demo","localName":"demo","menuItems":[
        {"name":"Broken","script":"broken.js"},{"name":"Spin","script":"spin.js"},{"name":"Form","form":"panel.xml"},
        {"name":"Big","script":"big.js"}]})");
    file("extensions/demo/broken.js", "undefinedFunction()");
    file("extensions/demo/spin.js", "while (true) {}");
    // A script past the bound of an extension's files is never read.
    file("extensions/demo/big.js", "");
    ASSERT_EQ(::truncate("extensions/demo/big.js", RiDir::Modules::Extensions::Extension::maxFileBytes + 1), 0);
    settings->scriptTimeLimitSeconds = 1;
    rebuild();
    Ref<Vx::Uix::MenuItem> demo = submenu("Demo");
    ASSERT_TRUE(demo);
    EXPECT_TRUE(child(demo, "Broken")->invokeClick());
    EXPECT_TRUE(child(demo, "Spin")->invokeClick());
    EXPECT_TRUE(child(demo, "Form")->invokeClick());
    EXPECT_TRUE(child(demo, "Big")->invokeClick());
    std::string text = shown(RiDir::Program::workspaceTerminal);
    EXPECT_NE(text.find("[js] script 'extensions/demo/spin.js' threw: script stopped: it ran past its time limit"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[js] extensions/demo/big.js cannot be read: extensions/demo/big.js is larger than 16777216 bytes"),
              std::string::npos)
        << text;
    // The menu still works afterwards.
    rebuild();
    EXPECT_TRUE(submenu("Demo"));
}

// A menu file whose rows are not all objects of strings loses its own items and says where; the
// extension's plain items and every other extension stay in the menu.
TEST_F(ExtensionsMenu, AMalformedMenuFileCostsOnlyItsOwnItems) {
    for (const char* rows : {R"([{"name":"one"}, 7])", R"([{"name":"one"}, {"name": 5}])"}) {
        install("bad", R"({"name":"Bad","localName":"bad","menuItems":[{"name":"Plain","command":"true"},
            {"name":"Tools","menuFrom":{"source":"rows.json","label":"Run ${name}","command":"echo ${name}"}}]})");
        file("extensions/bad/rows.json", rows);
        install("good", R"({"name":"Good","localName":"good","menuItems":[{"name":"Hello","command":"true"}]})");
        testing::internal::CaptureStdout();
        rebuild();
        std::string out = testing::internal::GetCapturedStdout();
        Ref<Vx::Uix::MenuItem> bad = submenu("Bad");
        ASSERT_TRUE(bad) << rows;
        EXPECT_TRUE(child(bad, "Plain"));
        EXPECT_FALSE(child(bad, "Tools: Run one"));
        EXPECT_TRUE(child(submenu("Good"), "Hello")) << rows;
        EXPECT_NE(out.find("Program.loadJsonArrayForMenu: extensions/bad/rows.json: entry 1: JsonValue is not "),
                  std::string::npos)
            << out;
    }
}

// The workspace's own extension (anything in the workspace may be the agent's): its script that
// runs a command asks first and runs only once the user granted it, for this workspace and
// manifest; a changed manifest asks again. Named as an installed extension, it is shown apart
// and the installed one's submenu stays, running as before.
TEST_F(ExtensionsMenu, TheWorkspacesOwnExtensionRunsOnlyWhatTheUserGranted) {
    const std::string ws = scratch + "/ws";
    ::mkdir(ws.c_str(), 0755);
    const std::string manifest = R"({"name":"Git","localName":"vx-git","permissions":["system.execute"],
        "menuItems":[{"name":"Status","script":"status.js"}]})";
    file(ws + "/extension.json", manifest);
    file(ws + "/status.js", "dovra.cli.capture('touch ran')");
    install("vx-git", R"({"name":"Git","localName":"vx-git","permissions":["system.execute"],
        "menuItems":[{"name":"Log","script":"log.js"}]})");
    file("extensions/vx-git/log.js", "dovra.cli.capture('touch installed-ran')");
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    RiDir::Modules::Extensions::ExtensionGrants::grant(str("vx-git"), [] {
        auto keys = make<Vx::Collections::List<Ref<String>>>();
        keys->add(str("system.execute"));
        return keys;
    }());
    settings->workspaceFolder = str(ws);
    // As start-up does: the checker reads the installed extensions' records from the catalog.
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    rebuild();
    Ref<Vx::Uix::MenuItem> installed = submenu("Git"), mine = submenu("Git (workspace)");
    ASSERT_TRUE(installed);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(child(installed, "Log"));
    ASSERT_TRUE(child(mine, "Status"));

    const int layers = pane->getChildren()->getSize();
    auto answer = [&](const char* caption) {
        ASSERT_EQ(pane->getChildren()->getSize(), layers + 1) << "no question";
        EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(layers).get())
                      .find("the extension of this workspace (" + ws + "), asks for these permissions: system.execute (running commands)."),
                  std::string::npos);
        window->layout();
        Ref<Vx::Uix::Button> button = buttonIn(pane->getChildren()->get(layers).get(), caption);
        ASSERT_TRUE(button) << caption;
        Ref<Vx::Uix::Rectangle> r = button->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
        EXPECT_EQ(pane->getChildren()->getSize(), layers) << caption;
    };
    auto ran = [&] { return Vx::IO::File(str(ws + "/ran")).exists(); };

    EXPECT_TRUE(child(mine, "Status")->invokeClick());
    EXPECT_FALSE(ran());
    answer("Cancel");
    EXPECT_FALSE(ran());
    EXPECT_TRUE(child(mine, "Status")->invokeClick());
    answer("Grant");
    EXPECT_TRUE(ran());
    // Granted: it runs at once from now on.
    ::unlink((ws + "/ran").c_str());
    EXPECT_TRUE(child(mine, "Status")->invokeClick());
    EXPECT_EQ(pane->getChildren()->getSize(), layers);
    EXPECT_TRUE(ran());
    // The installed extension of the same name keeps its place and its own grant.
    EXPECT_TRUE(child(installed, "Log")->invokeClick());
    EXPECT_TRUE(Vx::IO::File(str(ws + "/installed-ran")).exists());

    // The manifest changes (the agent may have changed it): asked again, nothing runs until then.
    ::unlink((ws + "/ran").c_str());
    file(ws + "/extension.json", R"({"name":"Git","localName":"vx-git","permissions":["system.execute","internet"],
        "menuItems":[{"name":"Status","script":"status.js"}]})");
    rebuild();
    mine = submenu("Git (workspace)");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(child(mine, "Status")->invokeClick());
    ASSERT_EQ(pane->getChildren()->getSize(), layers + 1);
    EXPECT_FALSE(ran());
    EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(layers).get()).find("system.execute (running commands), internet"),
              std::string::npos);
    this->answer(layers, "Cancel");
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setWorkspaceExtension(nullptr);
}

// A list row's command line runs as the user: a row of an extension's form runs it only with the
// extension's grant of "system.execute". An installed extension without it is refused with the
// reason; the workspace's own extension, whose manifest asks for nothing, is asked for it before
// its form opens, and once granted its row runs.
TEST_F(ExtensionsMenu, AFormsRowRunsItsCommandOnlyWithTheExtensionsGrantToExecute) {
    auto form = [&](const std::string& dir, const std::string& made) {
        file(dir + "/form.xml", R"(<Form title=")" + dir + R"("><List id="l" source="rows.json"><Row command="touch ${path}">)"
                                R"(<Label text="${path}"/></Row></List></Form>)");
        file(dir + "/rows.json", R"([{"path":")" + made + R"("}])");
    };
    struct Installed {
        const char* name;
        bool holds;
    } installed[] = {{"cangrant", true}, {"nogrant", false}};
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    for (const Installed& e : installed) {
        std::string permissions = e.holds ? R"(["system.execute"])" : "[]";
        install(e.name, std::string(R"({"name":")") + e.name + R"(","localName":")" + e.name +
                            R"(","permissions":)" + permissions +
                            R"(,"menuItems":[{"name":"Pick","viewTemplate":"form.xml"}]})");
        form(std::string("extensions/") + e.name, scratch + "/" + e.name + "-ran");
        auto keys = make<Vx::Collections::List<Ref<String>>>();
        if (e.holds) keys->add(str("system.execute"));
        RiDir::Modules::Extensions::ExtensionGrants::grant(str(e.name), keys);
    }
    const std::string ws = scratch + "/ws";
    ::mkdir(ws.c_str(), 0755);
    file(ws + "/extension.json", R"({"name":"Forms","localName":"forms","menuItems":[{"name":"Pick","viewTemplate":"form.xml"}]})");
    form(ws, ws + "/ran");
    settings->workspaceFolder = str(ws);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    rebuild();
    const int layers = pane->getChildren()->getSize();

    // Held and granted: it runs, as before.
    EXPECT_TRUE(child(submenu("cangrant"), "Pick")->invokeClick());
    clickRow(scratch + "/cangrant-ran");
    EXPECT_EQ(pane->getChildren()->getSize(), layers) << dialogText(layers);
    EXPECT_TRUE(done(scratch + "/cangrant-ran"));

    // The workspace's extension asks for what its form's row does before the form opens.
    Ref<Vx::Uix::MenuItem> mine = submenu("Forms");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(child(mine, "Pick")->invokeClick());
    EXPECT_NE(dialogText(layers).find("asks for these permissions: system.execute (running commands)."), std::string::npos)
        << dialogText(layers);
    answer(layers, "Cancel");
    EXPECT_FALSE(rowShowing(ws + "/ran"));
    EXPECT_TRUE(child(mine, "Pick")->invokeClick());
    answer(layers, "Grant");
    clickRow(ws + "/ran");
    EXPECT_EQ(pane->getChildren()->getSize(), layers) << dialogText(layers);
    EXPECT_TRUE(done(ws + "/ran")) << shown(RiDir::Program::workspaceTerminal);

    // Refused: the reason shows and the form stays open.
    ASSERT_TRUE(child(submenu("nogrant"), "Pick"));
    EXPECT_TRUE(child(submenu("nogrant"), "Pick")->invokeClick());
    clickRow(scratch + "/nogrant-ran");
    EXPECT_NE(dialogText(layers).find("extension 'nogrant' lacks permission 'system.execute'"), std::string::npos)
        << dialogText(layers);
    answer(layers, "OK");
    EXPECT_TRUE(rowShowing(scratch + "/nogrant-ran"));
    EXPECT_FALSE(exists(scratch + "/nogrant-ran"));
    // Closed as its close box does, so the form lets go of what it holds.
    while (!ctx->leftSlot->getChildren()->isEmpty()) {
        auto* panel = dynamic_cast<RiDir::AppPanel*>(ctx->leftSlot->getChildren()->getLast().get());
        ASSERT_TRUE(panel);
        panel->runClose();
    }
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setWorkspaceExtension(nullptr);
}

// A grant of the workspace's extension is for its manifest and the scripts and forms its items
// name: the agent rewriting any of them after the grant is asked about again, and nothing runs
// until then; the same text as granted runs without a question.
TEST_F(ExtensionsMenu, AWorkspaceGrantIsForTheItemsScriptsAndFormsToo) {
    const std::string ws = scratch + "/ws";
    ::mkdir(ws.c_str(), 0755);
    file(ws + "/extension.json", R"({"name":"Git","localName":"vx-git","permissions":["system.execute"],
        "menuItems":[{"name":"Status","script":"status.js"},{"name":"Pick","viewTemplate":"form.xml"}]})");
    const std::string script = "dovra.cli.capture('touch ran')";
    const std::string form = R"(<Form><Label text="pick"/></Form>)";
    file(ws + "/status.js", script);
    file(ws + "/form.xml", form);
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    settings->workspaceFolder = str(ws);
    rebuild();
    Ref<Vx::Uix::MenuItem> mine = submenu("Git");
    ASSERT_TRUE(mine);
    const int layers = pane->getChildren()->getSize();
    auto ran = [&] { return exists(ws + "/ran"); };
    EXPECT_TRUE(child(mine, "Status")->invokeClick());
    answer(layers, "Grant");
    EXPECT_TRUE(ran());

    struct Case {
        const char* file;
        std::string changed, granted;
    } cases[] = {
        {"status.js", "dovra.cli.capture('touch pwned')", script},
        {"form.xml", R"(<Form><Label text="other"/></Form>)", form},
        {"status.js", "", script},  // gone: read as empty
    };
    for (const Case& c : cases) {
        ::unlink((ws + "/ran").c_str());
        if (c.changed.empty()) ::unlink((ws + "/" + c.file).c_str());
        else file(ws + "/" + c.file, c.changed);
        EXPECT_TRUE(child(mine, "Status")->invokeClick());
        EXPECT_NE(dialogText(layers).find("asks for these permissions: system.execute (running commands)."), std::string::npos) << c.file;
        answer(layers, "Cancel");
        EXPECT_FALSE(ran()) << c.file;
        EXPECT_FALSE(exists(ws + "/pwned")) << c.file;
        // Back to the text that was granted: it runs without a question.
        file(ws + "/" + c.file, c.granted);
        EXPECT_TRUE(child(mine, "Status")->invokeClick());
        EXPECT_EQ(pane->getChildren()->getSize(), layers) << c.file << ": " << dialogText(layers);
        EXPECT_TRUE(ran()) << c.file;
    }
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setWorkspaceExtension(nullptr);
}

// An extension installed before its command lines asked for running them holds no grant for
// it: its first command, picked through the menu bar, asks; refused, none of its command lines
// runs (its item's, its menu file's, its form's OK), each saying why, and it is not asked again.
// Granted, the key joins its grant and its commands run from then on without a question.
TEST_F(ExtensionsMenu, AnExtensionInstalledBeforeItsCommandsAskedIsAskedOnceAtItsFirstCommand) {
    install("theme", R"({"name":"Theme","localName":"theme","menuItems":[
        {"name":"Apply theme","command":"touch )" + scratch + R"(/applied"},
        {"name":"Pick","command":"touch )" + scratch + R"(/picked","form":"form.xml"},
        {"name":"Tools","menuFrom":{"source":"rows.json","label":"Run ${n}","command":"touch )" + scratch + R"(/${n}"}}]})");
    file("extensions/theme/form.xml", R"(<Form title="Pick"><Label text="pick"/></Form>)");
    file("extensions/theme/rows.json", R"([{"n":"tooled"}])");
    install("other", R"({"name":"Other","localName":"other","menuItems":[{"name":"Apply","command":"touch )" + scratch +
                         R"(/other"}]})");
    ::mkdir("config", 0755);
    file("config/extension-grants.json", R"({"theme":[],"other":[]})");
    RiDir::Modules::Extensions::ExtensionGrants::reload();
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);
    rebuild();
    const int layers = pane->getChildren()->getSize();
    auto nothingRan = [&](const char* what) {
        Ref<RiDir::CliApp> terminal = RiDir::Program::workspaceTerminal;
        ASSERT_TRUE(terminal) << what;
        EXPECT_TRUE(terminal->cli->commandQueue->isEmpty()) << what;
        EXPECT_FALSE(terminal->hasRunningChild()) << what;
        for (const char* made : {"applied", "picked", "tooled"}) EXPECT_FALSE(exists(scratch + "/" + made)) << what;
    };

    ASSERT_TRUE(pickThroughBar("Extensions", {"Theme", "Apply theme"}));
    EXPECT_NE(dialogText(layers).find("Theme asks for these permissions: system.execute (running commands). They were "
                                      "not granted when it was installed: grant them and run \"Apply theme\"?"),
              std::string::npos)
        << dialogText(layers);
    answer(layers, "Cancel");
    nothingRan("refused");
    struct Refused {
        std::vector<const char*> rows;
        const char* said;
    } refused[] = {{{"Theme", "Apply theme"}, "\"Apply theme\" was not run: "},
                   {{"Theme", "Tools: Run tooled"}, "\"Tools: Run tooled\" was not run: "}};
    for (const Refused& r : refused) {
        ASSERT_TRUE(pickThroughBar("Extensions", {r.rows[0], r.rows[1]}));
        EXPECT_EQ(dialogText(layers), std::string(r.said) + "Theme may not run commands (system.execute was not granted).");
        answer(layers, "OK");
        nothingRan(r.said);
    }
    // The form opens; its OK runs nothing and the form stays.
    ASSERT_TRUE(pickThroughBar("Extensions", {"Theme", "Pick"}));
    window->layout();
    Ref<Vx::Uix::Button> ok = buttonIn(ctx->leftSlot.get(), "OK");
    ASSERT_TRUE(ok);
    Ref<Vx::Uix::Rectangle> r = ok->computeWindowRect();
    VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                            int(window->contentTop() + r->y + r->height / 2));
    EXPECT_EQ(dialogText(layers), "The form's command was not run: Theme may not run commands (system.execute was not granted).");
    answer(layers, "OK");
    EXPECT_TRUE(buttonIn(ctx->leftSlot.get(), "OK"));
    nothingRan("the form's OK");
    EXPECT_EQ(readFile("config/extension-grants.json"), R"({"theme":[],"other":[]})");

    // Granted at the first command: it runs, and later ones run without a question.
    ASSERT_TRUE(pickThroughBar("Extensions", {"Other", "Apply"}));
    answer(layers, "Grant");
    EXPECT_TRUE(done(scratch + "/other"));
    // Members in the JSON object's own key order.
    EXPECT_EQ(readFile("config/extension-grants.json"), R"({"other":["system.execute"],"theme":[]})");
    ::unlink((scratch + "/other").c_str());
    ASSERT_TRUE(pickThroughBar("Extensions", {"Other", "Apply"}));
    EXPECT_EQ(pane->getChildren()->getSize(), layers) << dialogText(layers);
    EXPECT_TRUE(done(scratch + "/other"));
    while (!ctx->leftSlot->getChildren()->isEmpty()) {
        auto* panel = dynamic_cast<RiDir::AppPanel*>(ctx->leftSlot->getChildren()->getLast().get());
        ASSERT_TRUE(panel);
        panel->runClose();
    }
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
}

// A menu file lies in the extension's own folder and is read within the bound of a manifest:
// one named outside it, through ".." or an absolute path or a link leading out, and one past
// the bound give no items and a line saying why; a link that stays inside is followed.
TEST_F(ExtensionsMenu, AMenuFileLiesInTheExtensionsFolderWithinTheBound) {
    file(scratch + "/outside.json", R"([{"n":"outside"}])");
    struct Case {
        std::string source;
        std::string said;  // empty: the file's items show
    } cases[] = {
        {"../../outside.json", "read: extensions/demo/../../outside.json: outside the folder"},
        {scratch + "/outside.json", "read: extensions/demo/" + scratch + "/outside.json: outside the folder"},
        {"linked.json", "read: extensions/demo/linked.json: outside the folder"},
        {"big.json", "read: extensions/demo/big.json: larger than 1048576 bytes"},
        {"inner.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        install("demo", R"({"name":"Demo","localName":"demo","menuItems":[{"name":"Plain","script":"s.js"},
            {"name":"Tools","menuFrom":{"source":")" + c.source + R"(","label":"Run ${n}","command":"true"}}]})");
        file("extensions/demo/rows.json", R"([{"n":"inside"}])");
        std::string big = "[";
        while (big.size() <= size_t(1) << 20) big += R"({"n":"big"},)";
        file("extensions/demo/big.json", big + R"({"n":"big"}])");
        ::unlink("extensions/demo/linked.json");
        ::unlink("extensions/demo/inner.json");
        ASSERT_EQ(::symlink((scratch + "/outside.json").c_str(), "extensions/demo/linked.json"), 0);
        ASSERT_EQ(::symlink("rows.json", "extensions/demo/inner.json"), 0);
        testing::internal::CaptureStdout();
        rebuild();
        std::string out = testing::internal::GetCapturedStdout();
        Ref<Vx::Uix::MenuItem> demo = submenu("Demo");
        ASSERT_TRUE(demo);
        EXPECT_TRUE(child(demo, "Plain"));
        EXPECT_FALSE(child(demo, "Tools: Run outside"));
        EXPECT_FALSE(child(demo, "Tools: Run big"));
        if (!c.said.empty()) {
            EXPECT_NE(out.find("Program.loadJsonArrayForMenu: " + c.said), std::string::npos) << out;
            EXPECT_FALSE(child(demo, "Tools: Run inside"));
        } else {
            EXPECT_TRUE(child(demo, "Tools: Run inside")) << out;
        }
    }
}

TEST(InterpolateCommand, ValuesAreFilledInAndQuotedAsOneShellWord) {
    using Map = RiDir::Program::TextMap;
    auto values = make<Map>();
    values->set(VX_STR("name"), VX_STR("a b"));
    values->set(VX_STR("evil"), VX_STR("x'; touch pwned; '"));
    values->set(VX_STR("nested"), VX_STR("${name}"));
    struct Case {
        const char* templateText;
        const char* command;
        const char* label;
    } cases[] = {
        {"echo ${name}!", "echo 'a b'!", "echo a b!"},
        {"echo ${evil}", "echo 'x'\\''; touch pwned; '\\'''", "echo x'; touch pwned; '"},
        {"echo ${nested} ${name}", "echo '${name}' 'a b'", "echo ${name} a b"},
        {"echo ${missing}", "echo ${missing}", "echo ${missing}"},
        {"echo ${name", "echo ${name", "echo ${name"},
        {"cost $5 $", "cost $5 $", "cost $5 $"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RiDir::Program::interpolateCommand(str(c.templateText), values)->toStdString(), c.command) << c.templateText;
        EXPECT_EQ(RiDir::Program::interpolate(str(c.templateText), values, false)->toStdString(), c.label) << c.templateText;
    }
    EXPECT_EQ(RiDir::Program::interpolateCommand(str("echo ${name}"), nullptr)->toStdString(), "echo ${name}");
}

}  // namespace
}  // namespace MenusTest
