// The editor tabs in the window (EditorWindowFixture) beside a git repository, with the Git side
// bar's open-diff action: diff tabs opened, clicked into and typed in as a user does.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>

#include "foundation/process/Process.h"
#include "ide/git/DiffView.h"
#include "tests/ide/editing/EditorWindowFixture.h"
#include "tests/ide/git/GitRepoFixture.h"

namespace EditorWindowTest {

class DiffTabFixture : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        environment.emplace(scratch);
        settings->gitPath = str("git");
        openDiff = RiDir::Program::makeOpenDiffAction(ctx);
        repo = scratch + "/repo";
        ASSERT_EQ(Vx::Lang::Process::run(str("mkdir -p '" + repo + "' && cd '" + repo +
                                             "' && git init -q . && printf 'int a;\\n' > util.c && "
                                             "git add . && git commit -qm c >/dev/null")),
                  0);
        util = repo + "/util.c";
        diffId = "gitdiff:::" + util;
    }
    void TearDown() override {
        environment.reset();
        EditorWindowFixture::TearDown();
    }
    // Commits the file with these bytes; its full path.
    std::string commit(const std::string& name, const std::string& bytes) {
        spit(repo + "/" + name, bytes);
        EXPECT_EQ(Vx::Lang::Process::run(str("cd '" + repo + "' && git add '" + name + "' && git commit -qm '" + name +
                                             "' >/dev/null")),
                  0);
        return repo + "/" + name;
    }
    // Opens (or shows) the diff tab of the file and clicks before the first column of the
    // working side's first line; the diff view, which then has the keyboard focus.
    RiDir::DiffView* openDiffTab(const std::string& name) {
        openDiff(str(repo), str(name));
        settle();
        const std::string id = "gitdiff:::" + repo + "/" + name;
        EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), id);
        return clickIntoDiff(id);
    }
    // The diff view of the open diff tab id, clicked into as above.
    RiDir::DiffView* clickIntoDiff(const std::string& id) {
        RiDir::DiffView* view = nullptr;
        if (ctx->pagesByTab->containsKey(str(id)))
            find<RiDir::DiffView>(ctx->pagesByTab->get(str(id)).get(), [&](auto* v) { return view = v; });
        if (!view) {
            ADD_FAILURE() << "no diff view for " << id;
            return nullptr;
        }
        window->layout();
        window->repaint();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        // Just right of the middle is the working side's first line, before its first column.
        H::click(*window, int(window->contentLeft() + r->x + r->width / 2 + 2),
                 int(window->contentTop() + r->y + view->lineHeight() / 2));
        settle();
        EXPECT_EQ(window->getKeyboardFocus().get(), view);
        return view;
    }
    // Types at the start of the working side of util.c's diff tab, then Ctrl+S.
    void editInTheDiffTab(const char* typed) {
        ASSERT_TRUE(openDiffTab("util.c"));
        type(typed);
        ctrl(SDLK_s);
    }
    // The working side's lines.
    static std::vector<std::string> workLines(const RiDir::DiffView& view) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < view.workLines->getSize(); i++) lines.push_back(view.workLines->get(i)->toStdString());
        return lines;
    }

    std::optional<GitTest::GitEnvironment> environment;
    Vx::Lang::Function<bool(const Ref<String>&, const Ref<String>&)> openDiff;
    std::string repo, util, diffId;
};

}  // namespace EditorWindowTest
