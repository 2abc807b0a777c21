// `dovra.tasks.runSteps` as a user meets it: an extension's menu item, picked from the
// Extensions menu of the real menu strip, runs three steps behind the progress dialog; the
// dialog shows the steps' output and result, and its Close button, clicked through the window,
// takes it away once the run is over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "foundation/threading/TaskScheduler.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/steps/StepProgressView.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/controls/ProgressBar.h"
#include "toolkit/window/MenuItem.h"

namespace StepsTest {
namespace {

using Vx::make;
using Vx::Ref;

// Takes a script's step run from the menu click to the closed dialog, with an extension the test
// writes to disk itself. Order matters: files and grant come first, then the reload, then the
// catalog, then the click found through item. The test then keeps handling main-thread tasks until
// the script's callback has written its result file, and only after that reads the view. The
// checker and the grants are static, so TearDown resets both before the base fixture goes.
class StepsFromScripts : public MenusTest::MenusFixture {
protected:
    void TearDown() override {
        RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        RiDir::Modules::Extensions::ExtensionGrants::reload();
        MenusFixture::TearDown();
    }
    // A null top layer, another kind of layer and a dialog without a step view all give null, so
    // the same call can prove the dialog open and, at the end, gone.
    RiDir::StepProgressView* shownView() {
        auto* dialog = dynamic_cast<RiDir::ModalDialog*>(pane->topLayer().get());
        if (!dialog) return nullptr;
        auto views = DialogTest::findAll<RiDir::StepProgressView>(dialog);
        return views.empty() ? nullptr : views.front();
    }
    // Takes the first entry with this title from the extension's submenu; a missing submenu, an
    // untitled entry or no match ends in null.
    Ref<Vx::Uix::MenuItem> item(const char* extension, const char* title) {
        Ref<Vx::Uix::MenuItem> sub = find("Extensions", extension);
        for (int32_t i = 0; sub && sub->subItems && i < sub->subItems->getSize(); i++)
            if (sub->subItems->get(i)->title && sub->subItems->get(i)->title->view() == title) return sub->subItems->get(i);
        return nullptr;
    }
};

TEST_F(StepsFromScripts, AnExtensionsStepsRunBehindTheDialogAndReportToTheScript) {
    ::mkdir("extensions", 0755);
    ::mkdir("extensions/builder", 0755);
    std::ofstream("extensions/builder/extension.json")
        << R"({"name":"Builder","localName":"builder","permissions":["system.execute"],)"
           R"("menuItems":[{"name":"Build all","script":"main.js"}]})";
    std::ofstream("extensions/builder/.installed") << "1.0.0";
    // Four backslashes here are two in main.js and one in the command, so printf itself makes the
    // line break. Link writes two folders up from the extension's folder, and finding linked.txt
    // beside extensions later shows which folder the steps ran in.
    std::ofstream("extensions/builder/main.js")
        << "dovra.tasks.runSteps('Build all', ["
           "{label: 'Configure', command: 'printf \"configured\\\\n\"'},"
           "{label: 'Compile', command: 'printf \"compiling\\\\n\"; sleep 0.2; printf \"compiled\\\\n\"'},"
           "{label: 'Link', command: 'printf \"linked ok\\\\n\" > ../../linked.txt; printf \"linked\\\\n\"'}],"
           "function (r) { dovra.fs.write('result.txt', JSON.stringify(r)) });";
    auto keys = make<RiDir::Modules::Extensions::ExtensionGrants::TextList>();
    keys->add(VX_STR("system.execute"));
    RiDir::Modules::Extensions::ExtensionGrants::grant(VX_STR("builder"), keys);
    ASSERT_TRUE(pick("Extensions", "Reload extensions"));
    Vx::Threading::TaskScheduler::handleMainTasks();
    // As start-up does: permissions are checked against the IDE's catalog.
    RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(ctx->extensionCatalog);

    Ref<Vx::Uix::MenuItem> build = item("Builder", "Build all");
    ASSERT_TRUE(build);
    EXPECT_TRUE(build->invokeClick());
    RiDir::StepProgressView* view = shownView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title->toStdString(), "Build all");
    // The wait has to handle main-thread tasks itself, since this thread is the one busy waiting.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return std::ifstream("extensions/builder/result.txt").good();
    }, 20000));
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Finished 3 steps.");
    // The detail view holds the last step's output alone; the lines of Configure and Compile are
    // not in it.
    EXPECT_EQ(view->detailView->text->toStdString(), "linked\n");
    EXPECT_EQ(view->progressBar->getPercentage(), 100);
    std::ifstream result("extensions/builder/result.txt");
    std::string outcome((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    // On success failedStep is -1 and output is empty, although the steps did print.
    EXPECT_EQ(outcome, R"({"ok":true,"failedStep":-1,"label":"","exitCode":0,"output":""})");
    EXPECT_TRUE(std::ifstream("linked.txt").good());

    window->layout();
    Ref<Vx::Uix::Rectangle> r = view->closeButton->computeWindowRect();
    // The click goes to the button's centre, shifted by the content offset: 10 + 200 + 80 / 2
    // would give 250. It needs the layout just done for a current rectangle.
    VxTest::Headless::click(*window, int(window->contentLeft() + r->x + r->width / 2),
                            int(window->contentTop() + r->y + r->height / 2));
    EXPECT_FALSE(shownView());
}

}  // namespace
}  // namespace StepsTest
