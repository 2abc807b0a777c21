// A scratch start-up folder with a workspace folder "ws" in it, an offscreen main window whose
// root layered pane shows the alerts and menus, settings with no workspace open, an empty
// file clipboard and a file tree; helpers build the folder on disk and read back the alerts
// and the tree's loaded nodes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace WorkspaceOpsTest {

using RiDir::FolderTreeNode;
using RiDir::FolderTreeView;
using RiDir::Program;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Names = std::vector<std::string>;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
inline std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

inline void resetWorkspaceState() {
    Program::clipboardPath = String::empty();
    Program::clipboardIsCut = false;
    Program::folderTree = nullptr;
    Program::mainWindow = nullptr;
    Program::openWorkspaceAction = nullptr;
    RiDir::Settings::current = nullptr;
}

class WorkspaceOpsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        Vx::Threading::TaskScheduler::handleMainTasks();
        resetWorkspaceState();
        ws = scratch.path() + "/ws";
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
        main.emplace();
        Program::mainWindow = main->window;
        settings = make<RiDir::Settings>(String::empty());
        RiDir::Settings::current = settings;
        tree = make<FolderTreeView>();
        Program::folderTree = tree;
    }

    void TearDown() override {
        Vx::Threading::TaskScheduler::handleMainTasks();
        resetWorkspaceState();
        tree = nullptr;
        settings = nullptr;
        main.reset();
    }

    // A path below the workspace folder ("" is the folder itself).
    std::string at(const std::string& rel) const { return rel.empty() ? ws : ws + "/" + rel; }
    std::string rel(const Ref<String>& path) const {
        std::string p = text(path);
        return p.rfind(ws + "/", 0) == 0 ? p.substr(ws.size() + 1) : p;
    }
    void folder(const std::string& rel) const { mkdir(at(rel).c_str(), 0755); }
    void file(const std::string& rel, const std::string& content) const {
        std::ofstream(at(rel), std::ios::binary) << content;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool onDisk(const std::string& rel) const {
        struct stat st;
        return lstat(at(rel).c_str(), &st) == 0;
    }

    // An empty workspace folder again, for the next case of a table: no dialogs, an empty
    // clipboard, no tree.
    void freshWorkspace() {
        alerts();
        Vx::IO::File(str(ws)).deleteRecursive();
        ASSERT_EQ(mkdir(ws.c_str(), 0755), 0);
        Program::clipboardPath = String::empty();
        Program::clipboardIsCut = false;
        tree->root = nullptr;
        tree->rebuild();
    }

    // Opens the workspace in the tree and lists the given folders, as if the user had opened
    // them, so that a refresh of them shows in the nodes.
    void showTree(const std::vector<std::string>& openFolders = {}) {
        RiDir::Settings::current->workspaceFolder = str(ws);
        tree->setRoot(str(ws));
        for (const std::string& rel : openFolders) {
            Ref<FolderTreeNode> node = FolderTreeView::findNodeByPath(tree->getRoot(), str(at(rel)));
            ASSERT_TRUE(node) << rel;
            tree->loadChildren(node);
            node->expanded = true;
        }
        tree->rebuild();
    }
    // The names the tree holds for a listed folder, in display order.
    Names listed(const std::string& rel) const {
        Names names;
        Ref<FolderTreeNode> node = FolderTreeView::findNodeByPath(tree->getRoot(), str(at(rel)));
        if (!node || !node->children) return {"<not listed>"};
        for (const auto& child : *node->children) names.push_back(text(child->name));
        return names;
    }

    // The messages of the dialogs on the pane, lowest first; closes them when asked.
    Names alerts(bool close = true) {
        Names out;
        for (RiDir::ModalDialog* dialog : main->dialogs()) {
            out.push_back(DialogTest::MainWindow::message(dialog));
            if (close) Program::closeAlert(Ref<Vx::Uix::View>(dialog));
        }
        return out;
    }

    // Runs the main-thread queue until done() or the time is up.
    bool waitForMain(const std::function<bool()>& done, int ms = 20000) {
        return VxTest::waitUntil(
            [&]() {
                Vx::Threading::TaskScheduler::handleMainTasks();
                return done();
            },
            ms);
    }

    VxTest::ScratchFolder scratch;
    std::string ws;
    std::optional<DialogTest::MainWindow> main;
    Ref<RiDir::Settings> settings;
    Ref<FolderTreeView> tree;
};

}  // namespace WorkspaceOpsTest
