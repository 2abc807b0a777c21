// A file tree over a scratch workspace folder "ws", with every host callback recording what
// reached it, helpers that build the folder on disk and read the rows back as text, and an
// offscreen window to put the tree in for the tests that click and type.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace FolderTreeTest {

using RiDir::FolderTreeNode;
using RiDir::FolderTreeView;
using Vx::make;
using Vx::Ref;
using Names = std::vector<std::string>;

inline Ref<Vx::Lang::String> str(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }

inline std::string text(const Ref<Vx::Lang::String>& s) { return s ? s->toStdString() : "<null>"; }

class FolderTreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        ws = scratch.path() + "/ws";
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
        tree = make<FolderTreeView>();
        tree->fileTextPen = 11;
        tree->folderTextPen = 12;
        tree->repoFolderTextPen = 13;
        tree->onOpenFile = [this](const Ref<Vx::Lang::String>& path) {
            calls.push_back("open " + rel(path));
            return true;
        };
        tree->onFolderMenu = [this](const Ref<Vx::Lang::String>& path) {
            calls.push_back("folder menu " + rel(path));
            return true;
        };
        tree->onFileMenu = [this](const Ref<Vx::Lang::String>& path) {
            calls.push_back("file menu " + rel(path));
            return true;
        };
        tree->onFolderSecondaryClick = [this](const Ref<Vx::Lang::String>& path) {
            calls.push_back("command line " + rel(path));
            return true;
        };
        tree->onGitRepoFound = [this](const Ref<Vx::Lang::String>& path) {
            calls.push_back("repo " + rel(path));
        };
        tree->onError = [this](const Ref<Vx::Lang::String>& message) {
            calls.push_back("error " + text(message));
        };
        tree->onEntryRenamed = [this](const Ref<Vx::Lang::String>& from, const Ref<Vx::Lang::String>& to) {
            calls.push_back("renamed " + rel(from) + " -> " + rel(to));
        };
    }

    void TearDown() override {
        if (window) window->close();
    }

    // Paths relative to the workspace: "" for the workspace itself.
    std::string p(const std::string& relative) const { return relative.empty() ? ws : ws + "/" + relative; }
    std::string rel(const Ref<Vx::Lang::String>& path) const {
        std::string s = text(path);
        if (s == ws) return "<ws>";
        return s.rfind(ws + "/", 0) == 0 ? s.substr(ws.size() + 1) : s;
    }

    // Removes everything inside the workspace folder.
    void emptyWorkspace() {
        Vx::IO::File(str(ws)).deleteRecursive();
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
    }
    void file(const std::string& relative, const std::string& content = "") {
        std::ofstream(p(relative), std::ios::binary) << content;
    }
    void folder(const std::string& relative) { ASSERT_EQ(mkdir(p(relative).c_str(), 0755), 0) << relative; }
    std::string read(const std::string& relative) const {
        std::ifstream in(p(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool onDisk(const std::string& relative) const {
        struct stat st;
        return lstat(p(relative).c_str(), &st) == 0;
    }

    void openRoot() { tree->setRoot(str(ws)); }
    Ref<FolderTreeNode> node(const std::string& relative) {
        return FolderTreeView::findNodeByPath(tree->getRoot(), str(p(relative)));
    }

    Vx::Uix::Label* label(int32_t row) {
        return dynamic_cast<Vx::Uix::Label*>(tree->getChildren()->get(row).get());
    }
    Vx::Uix::TextField* field(int32_t row) {
        return dynamic_cast<Vx::Uix::TextField*>(tree->getChildren()->get(row).get());
    }
    // The rows as text: a label's name, indented by its padding in steps of 10 pixels; an
    // inline field as "[text]", or "[?placeholder]" while it is empty.
    Names rows() {
        Names out;
        for (int32_t i = 0; i < tree->getChildren()->getSize(); i++) {
            if (Vx::Uix::Label* row = label(i)) {
                out.push_back(std::string(static_cast<size_t>(row->padding->left / 10), ' ') + text(row->text));
            } else if (Vx::Uix::TextField* inline_ = field(i)) {
                out.push_back(inline_->getText()->isEmpty() ? "[?" + text(inline_->getPlaceholder()) + "]"
                                                            : "[" + text(inline_->getText()) + "]");
            } else {
                out.push_back("<other>");
            }
        }
        return out;
    }
    // Runs a row's handler as the toolkit does, from a copy, since it may drop the row.
    bool click(int32_t row) {
        Vx::Uix::View::ClickHandler handler = label(row)->onClick;
        return handler(tree->getChildren()->get(row));
    }
    bool menuButton(int32_t row) {
        Vx::Uix::Label::LabelHandler handler = label(row)->onPrimaryButtonClick;
        return handler(Ref<Vx::Uix::Label>(label(row)));
    }
    bool secondaryClick(int32_t row) {
        Vx::Uix::View::ClickHandler handler = label(row)->onSecondaryClick;
        return handler(tree->getChildren()->get(row));
    }
    // The index of the first label row showing name, -1 when none does.
    int32_t rowOf(const std::string& name) {
        for (int32_t i = 0; i < tree->getChildren()->getSize(); i++)
            if (Vx::Uix::Label* row = label(i); row && text(row->text) == name) return i;
        return -1;
    }

    void showInWindow() {
        window = VxTest::Headless::openWindow(400, 600);
        ASSERT_TRUE(window->isOpen());
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        window->setRootView(tree);
        window->layout();
    }
    void clickRow(int32_t row) {
        ASSERT_GE(row, 0);
        window->layout();
        Ref<Vx::Uix::Rectangle> r = tree->getChildren()->get(row)->computeWindowRect();
        // Left of the middle, away from the menu button at the right end.
        VxTest::Headless::click(*window, int(r->x + 30), int(r->y + r->height / 2));
    }
    bool focused(Vx::Uix::TextField* inline_) const {
        return inline_ && window && window->getKeyboardFocus().get() == inline_;
    }

    VxTest::ScratchFolder scratch;
    std::string ws;
    Ref<FolderTreeView> tree;
    Ref<Vx::Uix::Window> window;
    Names calls;
};

}  // namespace FolderTreeTest
