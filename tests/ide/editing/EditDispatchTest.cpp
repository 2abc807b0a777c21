// The Edit menu: which view its commands go to (the focused view when it offers a selection
// or clipboard command, else the active tab's editor) and how an action name runs a command
// only when the target says it can.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/ide/editing/EditorTabsFixture.h"

namespace EditingTest {
namespace {

// A focusable view that offers the queries a test names and records the commands it runs.
class EditProbe : public Vx::Uix::View {
public:
    bool isFocusable() override { return true; }
    double minWidth() override { return 10.0; }
    double minHeight() override { return 10.0; }
    bool canCopy() override { return offers("copy"); }
    bool canCut() override { return offers("cut"); }
    bool canPaste() override { return offers("paste"); }
    bool canSelectAll() override { return offers("selectAll"); }
    bool canToggleSelectMode() override { return offers("toggleSelectMode"); }
    bool canUndo() override { return offers("undo"); }
    bool canRedo() override { return offers("redo"); }
    bool editCopy() override { return ran("copy"); }
    bool editCut() override { return ran("cut"); }
    bool editPaste() override { return ran("paste"); }
    bool editSelectAll() override { return ran("selectAll"); }
    bool editToggleSelectMode() override { return ran("toggleSelectMode"); }
    bool editUndo() override { return ran("undo"); }
    bool editRedo() override { return ran("redo"); }

    std::vector<std::string> offered;
    std::vector<std::string> commands;
    // What a command answers.
    bool answer = false;

private:
    bool offers(const std::string& name) const {
        for (const std::string& o : offered)
            if (o == name) return true;
        return false;
    }
    bool ran(const std::string& name) {
        commands.push_back(name);
        return answer;
    }
};

TEST(EditDispatch, AnActionRunsItsCommandOnlyWhenTheTargetCan) {
    const char* names[] = {"copy", "cut", "paste", "selectAll", "toggleSelectMode", "undo", "redo"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto probe = make<EditProbe>();
        // Offered: the command runs and its answer is the dispatch's.
        probe->offered = {name};
        EXPECT_FALSE(Program::dispatchEditAction(probe, str(name)));
        EXPECT_EQ(probe->commands, std::vector<std::string>{name});
        // Not offered: nothing runs and the answer is true.
        probe->offered.clear();
        EXPECT_TRUE(Program::dispatchEditAction(probe, str(name)));
        EXPECT_EQ(probe->commands.size(), 1u);
    }
    auto all = make<EditProbe>();
    all->offered = {names, names + 7};
    for (const char* unknown : {"Copy", "delete", ""}) EXPECT_TRUE(Program::dispatchEditAction(all, str(unknown)));
    EXPECT_TRUE(Program::dispatchEditAction(all, nullptr));
    EXPECT_TRUE(all->commands.empty());
    EXPECT_TRUE(Program::dispatchEditAction(nullptr, VX_STR("copy")));
}

TEST_F(EditorTabsFixture, TheTargetIsTheFocusedViewThatOffersAnEditElseTheActiveEditor) {
    std::string path = fileWith("a.c", "text\n");
    ctx->openPathAction(str(path));
    Ref<Vx::Uix::TextEditor> editor = editorOf(path);
    auto probe = make<EditProbe>();
    ctx->statusRow->addChild(probe);
    window->layout();

    struct Case {
        const char* name;
        std::vector<std::string> offered;  // by the focused probe
        bool probeChosen;
    };
    const Case cases[] = {
        {"copy", {"copy"}, true},
        {"cut", {"cut"}, true},
        {"paste", {"paste"}, true},
        {"select all", {"selectAll"}, true},
        {"select mode", {"toggleSelectMode"}, true},
        {"nothing", {}, false},
        {"only undo and redo", {"undo", "redo"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->offered = c.offered;
        window->setKeyboardFocus(probe.get());
        Ref<Vx::Uix::View> target = ctx->editTarget();
        EXPECT_EQ(target.get(), c.probeChosen ? static_cast<Vx::Uix::View*>(probe.get()) : editor.get());
    }

    // The focused editor is the target and each Edit item runs what the editor's key runs:
    // cut takes the cursor line, paste puts it back, undo and redo step through both.
    window->setKeyboardFocus(editor.get());
    EXPECT_EQ(ctx->editTarget().get(), editor.get());
    window->copyToClipboard(VX_STR("before"));
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("cut")));
    EXPECT_EQ(window->pasteFromClipboard()->toStdString(), "text");
    EXPECT_EQ(editor->getText()->toStdString(), "");
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("undo")));
    EXPECT_EQ(editor->getText()->toStdString(), "text\n");
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("redo")));
    EXPECT_EQ(editor->getText()->toStdString(), "");
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("paste")));
    EXPECT_EQ(editor->getText()->toStdString(), "text");
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("selectAll")));
    window->copyToClipboard(VX_STR("before"));
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("copy")));
    EXPECT_EQ(window->pasteFromClipboard()->toStdString(), "text");
    EXPECT_TRUE(Program::dispatchEditAction(ctx->editTarget(), str("toggleSelectMode")));
    EXPECT_EQ(editor->selectMode, 1);

    // Tabs without an editor, with nothing suitable focused: no target.
    probe->offered.clear();
    window->setKeyboardFocus(probe.get());
    Ref<String> diff = str("gitdiff:::" + path);
    ctx->pagesByTab->set(diff, make<Vx::Uix::Label>(VX_STR("diff")));
    Ref<String> form = str(pathOf("model.xyz"));
    ctx->fileEditorTabsByTab->set(form, make<RiDir::Forms::FileEditorTab>());
    ctx->pagesByTab->set(form, make<Vx::Uix::Label>(VX_STR("form")));
    for (const Ref<String>& id : {Program::welcomeTabId, diff, form}) {
        SCOPED_TRACE(id->toStdString());
        ctx->tabBar->openTab(id, id);
        window->setKeyboardFocus(probe.get());
        EXPECT_FALSE(ctx->editTarget());
    }
}

}  // namespace
}  // namespace EditingTest
