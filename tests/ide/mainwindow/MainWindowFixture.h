// The main window as start-up builds it: the layout steps run over one start-up context in a
// real offscreen window, with a tab bar, a file tree and no workspace open.
//
// The closures of the layout capture the context, which the program keeps for its whole run;
// a test keeps its context the same way, in a list that lives until the process ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ide/apps/AppPanel.h"
#include "ide/apps/OverlayHost.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/search/SearchApp.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace MainWindowTest {

using RiDir::Program;
using Vx::make;
using Vx::Ref;

// Never destroyed, like the program's own start-up objects: the contexts stay reachable
// until the process ends.
inline std::vector<Ref<RiDir::StartupContext>>& keptContexts() {
    static auto* kept = new std::vector<Ref<RiDir::StartupContext>>();
    return *kept;
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Program::searchSidebar = nullptr;
        Program::gitSidebar = nullptr;
        Program::sidebarTabRow = nullptr;
        Program::rootLayerPane = nullptr;
        Program::activeOverlayHost = nullptr;
        Program::activeOverlayPanel = nullptr;
        Program::openDialogCount = 0;
        window = VxTest::Headless::openWindow(1000, 700);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        context = make<RiDir::StartupContext>();
        keptContexts().push_back(context);
        context->mainWindow = window;
        context->tabBar = Program::buildTabBar();
        context->editorsByTab =
            make<RiDir::StartupContext::ByTab<Ref<Vx::Uix::TextEditor>>>();
        RiDir::Settings::current = make<RiDir::Settings>(Vx::Lang::String::empty());
        Program::folderTree = Program::buildFolderTree();
        context->manageExtensionsAction = [this]() { ++manageExtensionsRuns; return true; };

        Program::buildContentStacks(context);
        Program::buildSideBar(context);
        Program::buildEditorRow(context);
        Program::buildRootColumn(context);
        pane = make<Vx::Uix::LayeredPane>();
        pane->addLayer(context->rootColumn, Program::contentLayerDepth);
        Program::setRootLayerPane(pane);
        window->setRootView(pane);
        window->dirtyTracking = true;
        window->layout();
        window->repaint();
    }

    void TearDown() override {
        Program::rootLayerPane = nullptr;
        RiDir::Settings::current = nullptr;
        if (window) window->close();
    }

    void openWorkspace(const char* folder) {
        RiDir::Settings::current->workspaceFolder = Vx::Lang::String::fromUtf8(folder);
        Program::refreshSidebarTabs();
        window->layout();
    }

    void clickView(const Ref<Vx::Uix::View>& view) {
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }

    Ref<Vx::Uix::Window> window;
    Ref<RiDir::StartupContext> context;
    Ref<Vx::Uix::LayeredPane> pane;
    int manageExtensionsRuns = 0;
};

}  // namespace MainWindowTest
