// The dialog windows opened for other areas: titles, sizes, the dialog handed to each view,
// several of a kind at once, the extension manager's own frame, and storing and removing an AI
// service in "config/ai-agents.json" with the chat panel told only when something changed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "ide/account/AccountView.h"
#include "ide/account/ReportIssueView.h"
#include "ide/ai/AddAiServiceView.h"
#include "toolkit/controls/DropDown.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/AiService.h"
#include "ide/chat/ChatGptView.h"
#include "ide/ai/ManageAiServicesView.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/settings/WindowSizesConfig.h"
#include "tests/ide/dialogs/DialogFixture.h"

using namespace Vx;
using namespace Vx::Uix;
using DialogTest::findAll;
using DialogTest::MainWindow;
using DialogTest::text;
using RiDir::Program;

namespace {

// The AI service dialogs keep keys in the Secret Service; these tests must not reach the
// keyring of the person running them.
const bool noSessionBus = [] { return setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-dialog-tests", 1) == 0; }();

// Tests that write "config" run in a folder of their own.
using VxTest::ScratchFolder;

std::vector<double> panelBox(RiDir::ModalDialog* dialog) {
    const auto& p = dialog->getPanel();
    return {p->width, p->height};
}

template <class T>
T* contentOf(RiDir::ModalDialog* dialog) {
    auto found = findAll<T>(dialog);
    return found.empty() ? nullptr : found.front();
}

}  // namespace

TEST(SubsystemWindows, EachOpenerShowsItsViewAtItsSizeAndHandsItTheDialog) {
    struct Case {
        const char* title;
        std::function<void()> open;
        std::vector<double> panel;  // on a pane of 1000 x 700
        std::function<View*(RiDir::ModalDialog*)> dialogOfView;
    };
    const Case cases[] = {
        {"Account", Program::openAccountWindow, {460, 400},
         [](RiDir::ModalDialog* d) { return contentOf<RiDir::AccountView>(d)->dialog; }},
        // The height is capped at the pane's height less 40.
        {"Report issue", Program::openReportIssueWindow, {520, 660},
         [](RiDir::ModalDialog* d) { return contentOf<RiDir::ReportIssueView>(d)->dialog; }},
        // As tall as its form needs, at least 300 (checked below).
        {"Add AI Service", Program::openAddAiServiceDialog, {420, 0},
         [](RiDir::ModalDialog* d) { return contentOf<RiDir::AddAiServiceView>(d)->dialog; }},
        {"Manage AI Services", Program::openManageAiServicesDialog, {620, 320},
         [](RiDir::ModalDialog* d) { return contentOf<RiDir::ManageAiServicesView>(d)->dialog; }},
    };
    for (const Case& c : cases) {
        MainWindow w;
        c.open();
        RiDir::ModalDialog* dialog = w.top();
        ASSERT_NE(dialog, nullptr) << c.title;
        // The window frame: the title and one close icon.
        EXPECT_EQ(MainWindow::titleRow(dialog), std::vector<std::string>({c.title, "X"}));
        if (c.panel[1] == 0)
            EXPECT_TRUE(panelBox(dialog)[0] == c.panel[0] && panelBox(dialog)[1] >= 300) << c.title;
        else
            EXPECT_EQ(panelBox(dialog), c.panel) << c.title;
        EXPECT_EQ(c.dialogOfView(dialog), dialog) << c.title;
        EXPECT_EQ(Program::openDialogCount, 1);
        w.clickView(MainWindow::label(dialog, "X"));
        EXPECT_TRUE(w.dialogs().empty()) << c.title;
        EXPECT_EQ(Program::openDialogCount, 0);
    }
}

TEST(SubsystemWindows, TwoAccountDialogsStackAndCloseOnTheirOwn) {
    MainWindow w;
    Program::openAccountWindow();
    Program::openAccountWindow();
    auto both = w.dialogs();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(w.pane->findLayerZ(both[0]), 151);
    EXPECT_EQ(w.pane->findLayerZ(both[1]), 152);
    // Both are centred, so the upper one gets the click on the spot they share.
    w.clickView(MainWindow::label(both[1], "X"));
    ASSERT_EQ(w.dialogs().size(), 1u);
    EXPECT_EQ(w.top(), both[0]);
    EXPECT_EQ(Program::openDialogCount, 1);
}

TEST(SubsystemWindows, ExtensionManagerFramesItsOwnDialog) {
    ScratchFolder scratch;
    auto catalog = make<RiDir::Modules::Extensions::ExtensionCatalog>();
    Program::rootLayerPane = nullptr;
    EXPECT_FALSE(Program::openExtensionsWindow(catalog, [] {}));
    EXPECT_EQ(Program::openDialogCount, 0);

    MainWindow w;
    int changes = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Program::openExtensionsWindow(catalog, [&changes] { ++changes; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "current extensions\n");
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    Ref<RiDir::WindowSizesConfig> sizes = RiDir::WindowSizesConfig::current();
    EXPECT_EQ(dialog->preferredWidth, sizes->extensionsWidth);
    EXPECT_EQ(dialog->preferredHeight, sizes->extensionsHeight);
    // The title bar comes first; the detail pane below shares its pen.
    std::vector<std::string> row = MainWindow::titleRow(dialog);
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 2), std::vector<std::string>({"Manage extensions", "X"}));
    auto* view = contentOf<RiDir::Extensions::ExtensionsView>(dialog);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->onInstalled);
    view->onInstalled();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Program::openDialogCount, 1);
    w.clickView(MainWindow::label(dialog, "X"));
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(Program::openDialogCount, 0);
}

TEST(SubsystemWindows, NoOpenerShowsAnythingBeforeTheMainWindow) {
    Program::rootLayerPane = nullptr;
    Program::openDialogCount = 0;
    Program::openAccountWindow();
    Program::openReportIssueWindow();
    Program::openAddAiServiceDialog();
    Program::openManageAiServicesDialog();
    EXPECT_EQ(Program::openDialogCount, 0);
}

TEST(SubsystemWindows, SavingAndRemovingAServiceRewritesOnlyWhatChanged) {
    ScratchFolder scratch;
    MainWindow w;
    // A chat view on screen, to see whether it is told.
    auto chat = make<RiDir::ChatGptView>();
    w.pane->addLayer(chat, 1);
    w.window->layout();
    auto told = [&chat] { return chat->repaintTreeCount; };
    auto providers = [] {
        std::vector<std::string> out;
        Ref<RiDir::AiAgentsConfig> config = RiDir::AiAgentsConfig::load();
        for (const auto& s : *config->services)
            out.push_back(text(s->provider) + ":" + text(s->name));
        return out;
    };
    auto service = [](const char* provider, const char* name) {
        return make<RiDir::AiService>(Lang::String::fromUtf8(provider), Lang::String::fromUtf8(name),
                                      VX_STR(""), VX_STR(""));
    };

    int before = told();
    Program::saveAiService(service("openai", "Work"));
    Program::saveAiService(service("anthropic", "Home"));
    EXPECT_EQ(told(), before + 2);
    // The same provider id replaces its entry in place.
    Program::saveAiService(service("openai", "Renamed"));
    EXPECT_EQ(providers(), std::vector<std::string>({"openai:Renamed", "anthropic:Home"}));

    Ref<Lang::String> path = RiDir::AiAgentsConfig::configPath();
    Ref<Lang::String> written = IO::readFromFile(path);
    int quiet = told();
    Program::removeAiService(VX_STR("nobody"));
    EXPECT_EQ(text(IO::readFromFile(path)), text(written));
    EXPECT_EQ(told(), quiet);

    Program::removeAiService(VX_STR("openai"));
    EXPECT_EQ(providers(), std::vector<std::string>({"anthropic:Home"}));
    EXPECT_EQ(told(), quiet + 1);
}

TEST(SubsystemWindows, WithoutAChatPanelTheFileIsStillWritten) {
    ScratchFolder scratch;
    Program::saveAiService(make<RiDir::AiService>(VX_STR("openai"), VX_STR("Solo"), VX_STR(""), VX_STR("")));
    EXPECT_TRUE(IO::File(RiDir::AiAgentsConfig::configPath()).exists());
    EXPECT_EQ(RiDir::AiAgentsConfig::load()->services->getSize(), 1);
}

// Keys typed into "Add AI Service..." were dropped at the next read (the file never holds them
// and nothing else did), and the first save after an older file wiped the keys it held.
TEST(SubsystemWindows, NoSaveOrRemoveLosesAKeyAndATypedKeyStaysOutOfTheFile) {
    ScratchFolder scratch;
    ASSERT_TRUE(IO::File::createDirectory(VX_STR("config")));
    IO::writeToFile(VX_STR("{\"services\":[{\"provider\":\"legacy\",\"name\":\"Old\",\"apiKey\":\"sk-in-file\"}]}"),
                    RiDir::AiAgentsConfig::configPath());
    auto service = [](const char* provider, const char* key) {
        return make<RiDir::AiService>(Lang::String::fromUtf8(provider), Lang::String::fromUtf8(provider),
                                      Lang::String::fromUtf8(key), VX_STR(""));
    };
    auto keys = [] {
        std::vector<std::string> out;
        Ref<RiDir::AiAgentsConfig> config = RiDir::AiAgentsConfig::load();
        for (const auto& s : *config->services) out.push_back(text(s->provider) + "=" + text(s->apiKey));
        return out;
    };
    auto file = [] { return text(IO::readFromFile(RiDir::AiAgentsConfig::configPath())); };

    Program::saveAiService(service("openai", "sk-typed"));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file", "openai=sk-typed"}));
    Program::saveAiService(service("anthropic", "ak-typed"));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file", "openai=sk-typed", "anthropic=ak-typed"}));
    EXPECT_NE(file().find("sk-in-file"), std::string::npos) << "a key the file held stays there";
    EXPECT_EQ(file().find("sk-typed"), std::string::npos) << file();
    EXPECT_EQ(file().find("ak-typed"), std::string::npos) << file();

    // An empty key field replaces the service, not its key.
    Program::saveAiService(service("openai", ""));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file", "openai=sk-typed", "anthropic=ak-typed"}));
    Program::removeAiService(VX_STR("anthropic"));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file", "openai=sk-typed"}));
    // A removed service takes its key along: adding it again starts without one.
    Program::saveAiService(service("anthropic", ""));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file", "openai=sk-typed", "anthropic="}));
    Program::removeAiService(VX_STR("openai"));
    Program::removeAiService(VX_STR("anthropic"));
    EXPECT_EQ(keys(), std::vector<std::string>({"legacy=sk-in-file"}));
}

// The dialog says where a typed key is kept (no Secret Service answers in these tests), and
// its provider list opens over the dialog.
TEST(SubsystemWindows, AddAiServiceSaysWhereTheKeyIsKeptAndItsListOpens) {
    ScratchFolder scratch;
    MainWindow w;
    Program::openAddAiServiceDialog();
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    auto* view = contentOf<RiDir::AddAiServiceView>(dialog);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(MainWindow::label(dialog, "No keyring answers: the key lasts this run only."), nullptr);
    // The whole form shows, its buttons included.
    w.window->layout();
    Ref<Rectangle> frame = dialog->getPanel()->computeWindowRect();
    for (const char* name : {"Save", "Cancel"}) {
        Ref<Rectangle> b = MainWindow::button(dialog, name)->computeWindowRect();
        EXPECT_LE(b->y + b->height, frame->y + frame->height) << name;
    }

    w.window->layout();
    w.clickView(view->providerDropDown.get());
    ASSERT_TRUE(view->providerDropDown->openMenu);
    EXPECT_EQ(w.pane->topLayer().get(), view->providerDropDown->openMenu.get());
    EXPECT_GT(w.pane->findLayerZ(view->providerDropDown->openMenu.get()), w.pane->findLayerZ(dialog));
    Ref<Rectangle> r = view->providerDropDown->computeWindowRect();
    VxTest::Headless::click(*w.window, int(r->x + 10), int(r->y + r->height + 5 + 16 + 8));
    EXPECT_EQ(text(view->providerDropDown->getSelectedLabel()), "Claude");
    EXPECT_FALSE(view->providerDropDown->openMenu);
}

// After Remove the old row stayed on screen under the new "No AI services configured yet." note.
TEST(SubsystemWindows, RemovingTheLastServiceLeavesNoTraceOfItsRow) {
    ScratchFolder scratch;
    MainWindow w;
    Program::saveAiService(make<RiDir::AiService>(VX_STR("openai"), VX_STR("A service with a long name"),
                                                  VX_STR(""), VX_STR("")));
    Program::openManageAiServicesDialog();
    RiDir::ModalDialog* dialog = w.top();
    ASSERT_NE(dialog, nullptr);
    w.window->layout();
    w.window->paint();
    Button* remove = MainWindow::button(dialog, "Remove");
    ASSERT_NE(remove, nullptr);
    Ref<Rectangle> box = remove->computeWindowRect();
    auto* view = contentOf<RiDir::ManageAiServicesView>(dialog);
    Ref<Rectangle> pad = view->computeWindowRect();
    // The view's own padding shows what lies under every row.
    uint32_t background = VxTest::Headless::pixel(*w.window, int(pad->x + 3), int(box->y + box->height / 2));
    // How many pixels of the button's box differ from what lies under it.
    auto marked = [&] {
        int n = 0;
        for (int x = int(box->x); x < int(box->x + box->width); x++)
            for (int y = int(box->y); y < int(box->y + box->height); y++)
                n += VxTest::Headless::pixel(*w.window, x, y) != background;
        return n;
    };
    ASSERT_GT(marked(), 0) << "the button shows";

    w.clickView(remove);
    Vx::Threading::TaskScheduler::handleMainTasks();
    VxTest::Headless::drain(*w.window);
    EXPECT_EQ(view->list->getChildren()->getSize(), 1);
    EXPECT_EQ(marked(), 0);
}
