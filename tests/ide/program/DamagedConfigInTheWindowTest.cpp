// The IDE started as the user starts it, over configuration files a user's edit left with
// values of the wrong type: the settings with a check box typed as "yes", the fonts with a size
// in quotes for the window's default font and for the editors, the extensions file with a
// number for the registry address. The window comes up and says, in one alert, which files and
// which values it could not take; a file of the workspace opens in a tab; Manage extensions
// opens; Settings > Save keeps every setting the file held, the file as it was is kept beside,
// and nothing is told twice. In a process of its own, as main runs once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/program/Program.h"
#include "ide/settings/SettingsWindowView.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace DamagedConfigInTheWindowTest {
namespace {

namespace H = VxTest::Headless;
using RiDir::Program;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

const char* const settingsText =
    R"({"hideInfoFiles":"yes","gitPath":"git","cliStackSize":200000,"mouseWheelSpeed":7,"commandPaths":["/opt/cross/bin"]})";

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first view of that class in the tree, depth first, panels' and scroll views' children
// included, that the test accepts.
template <class T>
T* findIn(View* view, const std::function<bool(T&)>& accept = nullptr) {
    if (!view) return nullptr;
    if (auto* hit = dynamic_cast<T*>(view); hit && (!accept || accept(*hit))) return hit;
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) return findIn<T>(panel->getChild().get(), accept);
    if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view)) return findIn<T>(scroll->child.get(), accept);
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (auto& child : *group->getChildren())
            if (T* found = findIn<T>(child.get(), accept)) return found;
    return nullptr;
}

void clickOn(Vx::Uix::Window& window, View* view) {
    window.layout();
    Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
    H::click(window, int(window.contentLeft() + r->x + r->width / 2), int(window.contentTop() + r->y + r->height / 2));
}

void pump(Vx::Uix::Window& window) {
    window.pumpMainThreadTasks();
    Vx::Threading::TaskScheduler::handleMainTasks();
    H::drain(window);
    window.pumpMainThreadTasks();
}

RiDir::ModalDialog* topDialog() {
    return dynamic_cast<RiDir::ModalDialog*>(Program::getRootLayerPane()->topLayer().get());
}

bool pick(Vx::Uix::Window& window, const char* title) {
    for (auto& menu : window.getMenuStrip()->menus)
        for (auto& item : menu->items)
            if (item->title && item->title->view() == title) return item->invokeClick();
    return false;
}

// The steps, each saying what went wrong ("" when all went right).
std::string runSteps() {
    Ref<Vx::Uix::Window> window = Program::mainWindow;
    if (!window || !window->isOpen()) return "the window is not open";
    pump(*window);

    RiDir::ModalDialog* alert = topDialog();
    if (!alert) return "no alert says what could not be read";
    const std::string said = VxTest::firstWrappedText(alert);
    for (const char* part : {"config/settings.json", "hideInfoFiles", "config/fonts.json", "default.size",
                             "editor.size", "config/extensions.json", "repoBaseUrl", "config/settings.json.bad-"})
        if (said.find(part) == std::string::npos) return std::string("the alert does not name ") + part + ": " + said;
    Ref<Vx::Uix::Button> ok(findIn<Vx::Uix::Button>(alert, [](Vx::Uix::Button& b) { return b.text->view() == "OK"; }));
    if (!ok) return "the alert has no OK";
    clickOn(*window, ok.get());
    pump(*window);
    if (topDialog()) return "the alert stays after OK";
    if (window->font.get() != Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 8).get())
        return "the window's font is not the default one";

    // A file of the workspace opens in a tab.
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return "no working folder";
    Program::openWorkspaceAction(String::fromUtf8(std::string(here) + "/ws"));
    pump(*window);
    auto* row = findIn<Vx::Uix::Label>(Program::folderTree.get(), [](Vx::Uix::Label& label) {
        return label.text && label.text->trim()->view() == "a.txt";
    });
    if (!row) return "the workspace's file is not in the tree";
    clickOn(*window, row);
    pump(*window);
    auto* editor = findIn<Vx::Uix::TextEditor>(window->getRootView().get(), [](Vx::Uix::TextEditor& e) {
        return e.getText() && e.getText()->view() == "hello";
    });
    if (!editor) return "clicking the file opened no tab";

    if (!pick(*window, "Manage extensions...")) return "Manage extensions... did nothing";
    pump(*window);
    RiDir::ModalDialog* extensions = topDialog();
    if (!extensions || !findIn<RiDir::Extensions::ExtensionsView>(extensions)) return "Manage extensions opened nothing";
    Program::closeModalWindow(Ref<RiDir::ModalDialog>(extensions));
    pump(*window);

    if (!pick(*window, "Settings")) return "the Settings item did nothing";
    pump(*window);
    auto* settings = findIn<RiDir::SettingsWindowView>(topDialog());
    if (!settings) return "the Settings window did not open";
    clickOn(*window, settings->saveButton.get());
    pump(*window);
    if (topDialog()) return "Settings > Save left a dialog: " + VxTest::firstWrappedText(topDialog());
    const std::string saved = slurp("config/settings.json");
    for (const char* kept : {R"("gitPath":"git")", R"("cliStackSize":200000)", R"("mouseWheelSpeed":7)",
                             R"("commandPaths":["/opt/cross/bin"])", R"("hideInfoFiles":false)"})
        if (saved.find(kept) == std::string::npos) return std::string("the save lost ") + kept + ": " + saved;
    std::string keptAs;
    if (DIR* config = opendir("config")) {
        while (dirent* entry = readdir(config))
            if (std::string(entry->d_name).rfind("settings.json.bad-", 0) == 0) keptAs = entry->d_name;
        closedir(config);
    }
    if (keptAs.empty() || slurp("config/" + keptAs) != settingsText) return "the file as it was is not kept beside";
    for (int pass = 0; pass < 3; pass++) pump(*window);
    if (topDialog()) return "told again: " + VxTest::firstWrappedText(topDialog());
    return "";
}

TEST(DamagedConfigInTheWindow, TheWindowSaysWhatItCouldNotReadAndKeepsTheRest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            H::prepareEnvironment();
            std::string failed = "the first pass never ran";
            {
                VxTest::ScratchFolder scratch;
                mkdir("config", 0755);
                mkdir("ws", 0755);
                spit("ws/a.txt", "hello");
                spit("config/settings.json", settingsText);
                spit("config/fonts.json", R"({"default":{"name":"DejaVu Sans Mono","size":"15"},)"
                                          R"("editor":{"name":"DejaVu Sans Mono","size":"15"}})");
                spit("config/extensions.json", R"({"repoBaseUrl":5})");
                Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&failed]() {
                    failed = runSteps();
                    Program::mainWindow->close();
                });
                Program::main();
            }
            if (!failed.empty()) std::fprintf(stderr, "%s\n", failed.c_str());
            std::exit(failed.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace DamagedConfigInTheWindowTest
