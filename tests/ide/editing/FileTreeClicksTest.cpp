// A click on a file in the file tree of the IDE's window, as a user gives it: a text file opens
// in a tab; a binary one stays closed and the user is told why.
#include <gtest/gtest.h>

#include <string>

#include "ide/dialogs/ModalDialog.h"
#include "tests/ide/search/IdeWindowFixture.h"
#include "tests/support/toolkit/ViewText.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/text/Label.h"

namespace EditingTest {
namespace {

using Vx::Ref;
using Vx::Lang::String;

class FileTreeClicks : public SearchTest::IdeWindowFixture {
protected:
    // The tree's row that shows the name.
    Ref<Vx::Uix::View> rowNamed(const std::string& name) {
        for (const auto& row : *Program::folderTree->getChildren())
            if (auto* label = dynamic_cast<Vx::Uix::Label*>(row.get()); label && label->text && label->text->toStdString() == name)
                return row;
        return nullptr;
    }
    std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& layer : *pane->getChildren())
            if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) out.push_back(VxTest::firstWrappedText(dialog));
        return out;
    }
};

TEST_F(FileTreeClicks, ABinaryFileStaysClosedAndSaysWhy) {
    openWorkspace();
    const std::string binary = write("data.bin", std::string("ab\0cd", 5));
    const std::string text = write("notes.txt", "notes\n");
    Program::folderTree->setRoot(String::fromUtf8(workspace()));
    window->layout();
    settle();
    Ref<Vx::Uix::View> row = rowNamed("data.bin");
    ASSERT_TRUE(row);
    click(row);
    EXPECT_LT(ctx->tabBar->indexOf(String::fromUtf8(binary)), 0);
    EXPECT_EQ(alerts(), std::vector<std::string>{"Could not open " + binary +
                                                 ": it holds NUL bytes, so it is taken for a binary file, which the "
                                                 "editor does not open"});
    for (const auto& layer : *pane->getChildren())
        if (auto* dialog = dynamic_cast<RiDir::ModalDialog*>(layer.get())) Program::closeAlert(Ref<Vx::Uix::View>(dialog));
    settle();

    click(rowNamed("notes.txt"));
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), text);
    EXPECT_TRUE(alerts().empty());
}

}  // namespace
}  // namespace EditingTest
