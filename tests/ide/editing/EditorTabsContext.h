// A start-up context for tests that drive the editor tabs: it belongs to the given main window
// and holds the tab bar and an empty registry of each per-tab kind (editor, page, markdown view
// and mode, extension file-editor tab), as start-up makes them before the tabs are wired.
#pragma once

#include <cstdint>

#include "ide/forms/FileEditorTab.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/view/View.h"
#include "toolkit/window/Window.h"

namespace EditingTest {

inline Vx::Ref<RiDir::StartupContext> makeEditorTabsContext(const Vx::Ref<Vx::Uix::Window>& window) {
    using RiDir::StartupContext;
    using Vx::make;
    using Vx::Ref;
    Ref<StartupContext> ctx = make<StartupContext>();
    ctx->mainWindow = window;
    ctx->tabBar = RiDir::Program::buildTabBar();
    ctx->editorsByTab = make<StartupContext::ByTab<Ref<Vx::Uix::TextEditor>>>();
    ctx->pagesByTab = make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
    ctx->markdownViewsByTab = make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
    ctx->markdownModesByTab = make<StartupContext::ByTab<int32_t>>();
    ctx->fileEditorTabsByTab = make<StartupContext::ByTab<Ref<RiDir::Forms::FileEditorTab>>>();
    return ctx;
}

}  // namespace EditingTest
