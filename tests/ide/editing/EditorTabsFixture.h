// The editor tabs over a small start-up context: a real offscreen window whose root pane holds
// the tab bar over the editor host, the per-tab registries, the status labels, the File items
// that follow the active tab and a Welcome view, all in a scratch working folder that each
// test gets afresh. Program::buildEditorTabs wires them as start-up does.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/search/FindCallbacks.h"
#include "ide/program/MainLoop.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "ide/workspace/RecentFolders.h"
#include "tests/ide/editing/EditorTabsContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace EditingTest {

using RiDir::Program;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// Replaces a file that already exists. The stream is a temporary, so it is flushed and closed
// before the function returns and a reader sees all the bytes.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
// empty string, so this does not tell a missing file from an empty one.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// SetUp fills the context, wires the tabs and only then puts the views into the window; TearDown
// undoes this and clears the program's statics. Tests act through ctx and window and read the
// outcome with the small helpers below.
class EditorTabsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        scratch = folder->path();
        // The task queue is shared by the whole process, so leftovers of an earlier test run now,
        // before this test has anything they could touch.
        Vx::Threading::TaskScheduler::handleMainTasks();

        window = VxTest::Headless::openWindow(1000, 700);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        ctx = makeEditorTabsContext(window);
        settings = make<RiDir::Settings>(String::empty());
        // The member and the global point to one object, so a test that changes settings changes
        // what Settings::current gives.
        RiDir::Settings::current = settings;
        ctx->recentFolders = make<RiDir::RecentFolders>(VX_STR("config/workspaces.json"));
        ctx->welcomeView = Program::buildWelcomeView(ctx->recentFolders);
        ctx->editorArea = make<Vx::Uix::VStack>(0.0);
        ctx->editorArea->growX = 1;
        ctx->editorArea->growY = 1;
        ctx->lnColLabel = Program::makeCursorStatusLabel();
        ctx->fileLabel = make<Vx::Uix::Label>(String::empty());
        ctx->statusRow = make<Vx::Uix::HStack>(0.0);
        ctx->findCallbacks = make<RiDir::FindCallbacks>();

        ctx->menuStrip = make<Vx::Uix::MenuStrip>();
        auto file = make<Vx::Uix::Menu>(VX_STR("File"));
        // Items start disabled and their action does nothing but return true. An item found
        // enabled in a test was therefore enabled by the tab code, not by this set-up.
        auto item = [&](const char* title) {
            auto entry = make<Vx::Uix::MenuItem>(str(title), [](const Ref<Vx::Uix::MenuItem>&) { return true; });
            entry->enabled = false;
            file->addItem(entry);
            return entry;
        };
        ctx->saveItem = item("Save");
        ctx->saveAsItem = item("Save As...");
        ctx->markdownEditItem = item("Markdown: Edit");
        ctx->markdownPreviewItem = item("Markdown: Preview");
        ctx->markdownSplitItem = item("Markdown: Split");
        ctx->menuStrip->addMenu(file);
        window->setMenuStrip(ctx->menuStrip);

        // Everything the fixture supplies in the context is in place by now. Fields added for the
        // tabs' wiring belong above this call.
        Program::buildEditorTabs(ctx);

        auto column = make<Vx::Uix::VStack>(0.0);
        column->addChild(ctx->tabBar);
        column->addChild(ctx->editorArea);
        ctx->statusRow->addChild(ctx->fileLabel);
        ctx->statusRow->addChild(ctx->lnColLabel);
        column->addChild(ctx->statusRow);
        pane = make<Vx::Uix::LayeredPane>();
        // The normal content is one layer of the pane; alerts looks for dialogs among the other
        // layers of the same pane.
        pane->addLayer(column, Program::contentLayerDepth);
        Program::setRootLayerPane(pane);
        Program::openDialogCount = 0;
        window->setRootView(pane);
        window->layout();
        // Runs what the wiring and the first layout queued, so that it does not go off in the
        // middle of a test.
        Vx::Threading::TaskScheduler::handleMainTasks();
    }

    // The order matters: pending tasks run while the window, context and files still exist, then
    // the window closes, the statics are cleared, the references are dropped and the folder goes
    // last.
    void TearDown() override {
        Vx::Threading::TaskScheduler::handleMainTasks();
        if (window) window->close();
        // These statics outlive the fixture. Left set, they would carry this test's views and
        // callbacks into the next one. Some, such as folderTree, are not set in SetUp but may be
        // set during a test.
        Program::rootLayerPane = nullptr;
        Program::folderTree = nullptr;
        Program::openDialogCount = 0;
        Program::fileWrittenAction = nullptr;
        RiDir::MainLoop::periodicLook = nullptr;
        RiDir::Settings::current = nullptr;
        ctx = nullptr;
        window = nullptr;
        pane = nullptr;
        settings = nullptr;
        folder.reset();
    }

    std::string pathOf(const std::string& name) const { return scratch + "/" + name; }
    // A file of the scratch folder with these bytes; answers its full path.
    std::string fileWith(const std::string& name, const std::string& bytes) const {
        writeBytes(pathOf(name), bytes);
        return pathOf(name);
    }

    // Answers null for a tab without a registered editor, so a test can check that an editor is
    // gone; the key is tested first so that get is asked only for existing entries.
    Ref<Vx::Uix::TextEditor> editorOf(const std::string& id) const {
        Ref<String> key = str(id);
        return ctx->editorsByTab->containsKey(key) ? ctx->editorsByTab->get(key) : nullptr;
    }
    std::string activeId() const { return ctx->tabBar->getActiveId()->toStdString(); }
    // Follows the order of the bar's own list, so tests can check positions as well as presence.
    std::vector<std::string> tabIds() const {
        std::vector<std::string> ids;
        for (auto& tab : *ctx->tabBar->tabs) ids.push_back(tab->id->toStdString());
        return ids;
    }
    bool dirty(const std::string& id) const { return ctx->tabBar->isDirty(str(id)); }
    // What the editor host shows: its only page, or null.
    Ref<Vx::Uix::View> shownPage() const {
        auto& children = ctx->editorArea->getChildren();
        return children->isEmpty() ? nullptr : children->get(0);
    }
    // Types text into the editor as keys would, one character at a time.
    static void type(const Ref<Vx::Uix::TextEditor>& editor, const std::string& text) {
        // Works byte by byte, so the text should be ASCII. The cast through unsigned char stops
        // sign extension: where char is signed, byte 0xE9 would otherwise become 0xFFE9 instead of
        // 0x00E9.
        for (char ch : text) {
            if (ch == '\n')
                editor->insertNewLine();
            else
                editor->insertChar(static_cast<uint16_t>(static_cast<unsigned char>(ch)));
        }
    }
    // The messages of the open alerts, oldest first.
    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& layer : *pane->getChildren()) {
            auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get());
            if (!dialog) continue;
            std::vector<Vx::Uix::WrappedTextView*> texts;
            collect(dialog, texts);
            // The first wrapped text found in the dialog counts as its message. A dialog without
            // one still adds an entry, so the size of the result equals the number of open
            // dialogs.
            out.push_back(texts.empty() ? "<no text>" : texts.front()->text->toStdString());
        }
        return out;
    }
    std::optional<VxTest::ScratchFolder> folder;
    std::string scratch;
    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::LayeredPane> pane;
    Ref<RiDir::StartupContext> ctx;
    Ref<RiDir::Settings> settings;

private:
    static void collect(Vx::Uix::View* view, std::vector<Vx::Uix::WrappedTextView*>& out);
};

// Walks the tree depth first and adds a view before its children, so texts come out in child
// order. Panels that are not view groups hold a single child and need their own branch; that child
// may be null, which the first line accepts.
inline void EditorTabsFixture::collect(Vx::Uix::View* view, std::vector<Vx::Uix::WrappedTextView*>& out) {
    if (!view) return;
    if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view)) out.push_back(text);
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const auto& child : *group->getChildren()) collect(child.get(), out);
    else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
        collect(panel->getChild().get(), out);
}

}  // namespace EditingTest
