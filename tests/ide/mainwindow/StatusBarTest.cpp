// The status bar: the footer text of a tab, the cursor position text, and the row that keeps
// the app bar and the cursor label at the right edge whatever the footer says.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/io/File.h"
#include "ide/apps/App.h"
#include "ide/apps/AppPanel.h"
#include "ide/apps/AppPlacement.h"
#include "ide/program/Program.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/Label.h"

namespace {

using RiDir::Program;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

TEST(StatusBarText, LnColCountsFromOne) {
    struct Case {
        int32_t line, column;
        const char* text;
    } cases[] = {
        {0, 0, "Ln 1, Col 1"},
        {41, 7, "Ln 42, Col 8"},
        {99998, 9998, "Ln 99999, Col 9999"},
        {INT32_MAX, INT32_MAX, "Ln 2147483648, Col 2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(Program::formatLnCol(c.line, c.column)->toStdString(), c.text);
}

TEST(StatusBarText, FooterShowsTheNameAfterTheLastSeparator) {
    struct Case {
        const char* path;  // null: no path
        const char* footer;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"__welcome__", ""},
        {"notes.txt", "notes.txt"},
        {"/no/repo/here/main.c", "main.c"},
        {"Work:", "Work:"},                      // a volume name ends in its separator
        {"Work:src/sub:file.c", "file.c"},       // a colon after the last slash
        {"dir/", "dir/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(Program::formatFooterLeft(c.path ? str(c.path) : nullptr)->toStdString(), c.footer);
    }
}

// A repository made on disk: the footer names its branch, read afresh on every call.
TEST(StatusBarText, FooterPutsTheBranchOfTheRepositoryInFront) {
    char pattern[] = "/tmp/vx-footer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string repo = pattern;
    std::string git = repo + "/.git";
    Vx::IO::File::createDirectories(str(git));
    std::string file = repo + "/src/main.c";
    Vx::IO::File::createDirectories(str(repo + "/src"));

    // A .git folder without a readable HEAD gives the name alone.
    EXPECT_EQ(Program::formatFooterLeft(str(file))->toStdString(), "main.c");

    auto writeHead = [&](const char* text) {
        FILE* f = std::fopen((git + "/HEAD").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    writeHead("ref: refs/heads/main\n");
    EXPECT_EQ(Program::formatFooterLeft(str(file))->toStdString(), "main - main.c");
    writeHead("ref: refs/heads/feature/x\n");
    EXPECT_EQ(Program::formatFooterLeft(str(file))->toStdString(), "feature/x - main.c");
    Vx::IO::File(str(repo)).deleteRecursive();
}

TEST(StatusBarText, ClearLnColEmptiesOnce) {
    Ref<Vx::Uix::Label> label = Program::makeCursorStatusLabel();
    Program::clearLnCol(label);
    EXPECT_TRUE(label->text->isEmpty());
    Ref<String> empty = str("");
    label->text = empty;
    Program::clearLnCol(label);
    EXPECT_EQ(label->text, empty);  // untouched
    label->text = nullptr;
    Program::clearLnCol(label);
    ASSERT_TRUE(label->text);
    EXPECT_TRUE(label->text->isEmpty());
}

struct StatusRow {
    Ref<Vx::Uix::HStack> row = make<Vx::Uix::HStack>(0.0);
    Ref<Vx::Uix::Label> fileLabel;
    Ref<Vx::Uix::Label> lnCol = Program::makeCursorStatusLabel();
    Ref<Vx::Uix::Label> mouse = Program::makeMouseStatusLabel();
    Ref<Vx::Uix::HStack> appBar = make<Vx::Uix::HStack>(2.0);
    Ref<Vx::Uix::Panel> bar;
    StatusRow() {
        fileLabel = Program::makeLabel(String::empty(), 6, 1);
        bar = Program::buildStatusBar(row, fileLabel, lnCol, mouse, appBar);
    }
};

TEST(StatusBarLayout, BuildsTheRowInOrderWithOnlyTheFooterGrowing) {
    StatusRow s;
    auto kids = s.row->getChildren();
    ASSERT_EQ(kids->getSize(), 4);
    EXPECT_EQ(kids->get(0), s.fileLabel);
    EXPECT_EQ(kids->get(1), s.appBar);
    EXPECT_EQ(kids->get(2), s.mouse);
    EXPECT_EQ(kids->get(3), s.lnCol);
    EXPECT_EQ(s.fileLabel->growX, 1);
    EXPECT_TRUE(s.fileLabel->truncate);
    EXPECT_EQ(s.lnCol->growX, 0);
    EXPECT_EQ(s.mouse->padding->left, 8.0);
    EXPECT_EQ(s.bar->getChild(), s.row);
    EXPECT_FALSE(s.bar->drawBorder);
    EXPECT_EQ(s.bar->padding->left, 6.0);
    EXPECT_EQ(s.bar->padding->top, 1.0);
}

// Measured with a real font: the widest expected position keeps the label's width, a long file
// name is cut, and the right-hand labels stay at the right edge.
TEST(StatusBarLayout, LongTextsNeitherMoveNorWidenTheRightHandLabels) {
    auto window = VxTest::Headless::openWindow(400, 100);
    ASSERT_TRUE(window->isOpen());
    window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    StatusRow s;
    s.lnCol->minTextWidth = window->calculateStringWidth(window->font, VX_STR("Ln 99999, Col 9999"));
    window->setRootView(s.bar);
    window->layout();
    double width = s.lnCol->width;
    double right = s.lnCol->x + s.lnCol->width;

    s.lnCol->text = Program::formatLnCol(99998, 9998);
    s.fileLabel->text = str(std::string(200, 'n') + ".c");
    Program::refreshStatusBar(s.row);
    EXPECT_EQ(s.lnCol->width, width);
    EXPECT_EQ(s.lnCol->x + s.lnCol->width, right);
    EXPECT_LE(s.fileLabel->x + s.fileLabel->width, s.appBar->x);

    s.lnCol->text = Program::formatLnCol(999998, 99998);
    Program::refreshStatusBar(s.row);
    EXPECT_GT(s.lnCol->width, width);
    window->close();
}

// The app bar's buttons, as opening tool apps puts them there: each title stands apart from the
// next one and from the footer text by at least a space, so "CLI" and "Workspace" never read
// as one word.
TEST(StatusBarLayout, AppButtonTitlesStandApartFromEachOtherAndFromTheFooter) {
    auto window = VxTest::Headless::openWindow(800, 200);
    ASSERT_TRUE(window->isOpen());
    window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    StatusRow s;
    auto column = make<Vx::Uix::VStack>(0.0);
    Ref<Vx::Uix::VStack> left = make<Vx::Uix::VStack>(0.0), right = make<Vx::Uix::VStack>(0.0);
    Ref<Vx::Uix::VStack> top = make<Vx::Uix::VStack>(0.0), bottom = make<Vx::Uix::VStack>(0.0);
    column->addChild(top);
    column->addChild(bottom);
    column->addChild(s.bar);
    window->setRootView(column);
    for (const char* title : {"CLI", "Workspace"}) {
        auto app = make<RiDir::App>();
        app->title = str(title);
        app->placement = RiDir::AppPlacement::BOTTOM_BAR;
        app->content = make<Vx::Uix::Label>(str(title));
        ASSERT_TRUE(Program::openApp(app, window, left, right, top, bottom, s.appBar));
    }
    s.fileLabel->text = str(std::string(300, 'n') + ".c");
    window->layout();
    Program::refreshStatusBar(s.row);

    const double space = window->calculateStringWidth(window->font, VX_STR(" "));
    ASSERT_GT(space, 0.0);
    auto buttonAt = [&](int32_t i) { return static_cast<Vx::Uix::Button*>(s.appBar->getChildren()->get(i).get()); };
    ASSERT_EQ(s.appBar->getChildren()->getSize(), 2);
    auto textLeft = [&](Vx::Uix::Button* b) { return b->computeWindowRect()->x + b->label->x; };
    auto textRight = [&](Vx::Uix::Button* b) { return textLeft(b) + b->label->minWidth(); };
    Ref<Vx::Uix::Rectangle> footer = s.fileLabel->computeWindowRect();
    EXPECT_GE(textLeft(buttonAt(0)) - (footer->x + footer->width), space);
    EXPECT_GE(textLeft(buttonAt(1)) - textRight(buttonAt(0)), space);
    RiDir::AppPanel::activePanel = nullptr;
    window->close();
}

}  // namespace
