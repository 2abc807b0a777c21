// The Extensions menu with an installed extension: its submenu, its plain and generated items,
// and a script item that runs its script, whose console line shows in the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "foundation/collections/HashMap.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "tests/ide/menus/MenusFixture.h"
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
        {"name":"Broken","script":"broken.js"},{"name":"Spin","script":"spin.js"},{"name":"Form","form":"panel.xml"}]})");
    file("extensions/demo/broken.js", "undefinedFunction()");
    file("extensions/demo/spin.js", "while (true) {}");
    settings->scriptTimeLimitSeconds = 1;
    rebuild();
    Ref<Vx::Uix::MenuItem> demo = submenu("Demo");
    ASSERT_TRUE(demo);
    EXPECT_TRUE(child(demo, "Broken")->invokeClick());
    EXPECT_TRUE(child(demo, "Spin")->invokeClick());
    EXPECT_TRUE(child(demo, "Form")->invokeClick());
    std::string text = shown(RiDir::Program::workspaceTerminal);
    EXPECT_NE(text.find("[js] script 'extensions/demo/spin.js' threw: script stopped: it ran past its time limit"),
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
                      .find("the extension of this workspace (" + ws + "), asks for these permissions: system.execute."),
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
    EXPECT_NE(VxTest::firstWrappedText(pane->getChildren()->get(layers).get()).find("system.execute, internet"),
              std::string::npos);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setWorkspaceExtension(nullptr);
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
