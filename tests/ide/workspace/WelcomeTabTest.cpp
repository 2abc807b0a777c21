// The Welcome tab: the heading with one card per recent workspace (or the hint), the names on
// the cards, a press that opens the folder at once, hover that never sticks, the card's
// measures and drawing, and a long list that scrolls with its heading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/workspace/FolderCard.h"
#include "ide/workspace/RecentFolders.h"
#include "ide/workspace/WelcomeView.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/Label.h"
#include "toolkit/window/Window.h"

namespace WelcomeTabTest {
namespace {

using RiDir::FolderCard;
using RiDir::RecentFolders;
using RiDir::WelcomeView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Names = std::vector<std::string>;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
// A null string becomes visible text, so a comparison fails with a readable message instead of
// crashing.
std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

// A recent list with the folders, most recent first, never read from or written to disk.
Ref<RecentFolders> recentOf(const Names& folders) {
    auto recent = make<RecentFolders>(str("/nonexistent/config/workspaces.json"));
    // Each add puts its folder at the front, so the names are added from last to first: for
    // {"/w/one", "/w/two"} the second goes in first and "/w/one" ends up on top.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) recent->add(str(*it));
    return recent;
}

// The seven pens all differ, so a check on a number such as 23 also proves which role it was taken
// from. The view has no rows yet: a test must call rebuild() before it uses rows() or cardAt().
Ref<WelcomeView> welcomeOf(const Names& folders) {
    auto view = make<WelcomeView>(recentOf(folders));
    view->backgroundPen = 20;
    view->hintPen = 21;
    view->cardPen = 22;
    view->cardHoverPen = 23;
    view->titlePen = 24;
    view->pathPen = 25;
    view->borderPen = 26;
    view->growX = 1;
    view->growY = 1;
    return view;
}

// The column's rows as text: labels by their text, cards as "card name | path".
Names rows(const Ref<WelcomeView>& view) {
    Names out;
    for (const auto& child : *view->content->getChildren()) {
        if (auto* label = dynamic_cast<Vx::Uix::Label*>(child.get()))
            out.push_back(text(label->text));
        else if (auto* card = dynamic_cast<FolderCard*>(child.get()))
            out.push_back("card " + text(card->name) + " | " + text(card->path));
    }
    return out;
}

FolderCard* cardAt(const Ref<WelcomeView>& view, int index) {
    // The heading is child 0, so card 0 is child 1. The result is null if that child is not a
    // card, as with the hint of an empty list. It doesn't own the card, and a rebuild takes the
    // cards off the page, so keep a Ref to use one afterwards.
    return dynamic_cast<FolderCard*>(view->content->getChildren()->get(index + 1).get());
}

// Both '/' and ':' end a parent part, and one at the very end is dropped first:
// "/home/dev/project/" gives "project" and "Work:" gives "Work". A path with nothing else in it,
// an empty one and null all give empty text.
TEST(WelcomeTab, CardNames) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/home/dev/project", "project"}, {"/home/dev/project/", "project"}, {"Work:", "Work"},
        {"Work:Projects/demo", "demo"},   {"Work:Projects", "Projects"},      {"plain", "plain"},
        {"/", ""},                        {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(text(WelcomeView::basenameOf(str(path))), name) << path;
    EXPECT_EQ(text(WelcomeView::basenameOf(nullptr)), "");
}

TEST(WelcomeTab, AnEmptyListShowsTheHeadingAndTheHint) {
    Ref<WelcomeView> view = welcomeOf({});
    view->rebuild();
    EXPECT_EQ(rows(view), (Names{"Recent workspaces",
                                 "No recent workspaces. Use Ostrel Dovra -> Open workspace folder... to begin."}));
    auto* hint = dynamic_cast<Vx::Uix::Label*>(view->content->getChildren()->get(1).get());
    EXPECT_EQ(hint->textPen, 21);
    EXPECT_EQ(hint->backgroundPen, 20);
    // The scroll view is the page's only child and is made once.
    ASSERT_EQ(view->getChildren()->getSize(), 1);
    EXPECT_EQ(view->getChildren()->get(0).get(), view->scroll.get());
    // The Ref keeps the first scroll view alive over the rebuild. A new one can't then get the
    // same address by chance and pass the comparison.
    Ref<Vx::Uix::ScrollView> scroll = view->scroll;
    view->rebuild();
    EXPECT_EQ(view->scroll.get(), scroll.get());
}

TEST(WelcomeTab, CardsFollowTheListMostRecentFirst) {
    Ref<WelcomeView> view = welcomeOf({"/w/one", "Work:two", "/w/three/"});
    view->rebuild();
    EXPECT_EQ(rows(view), (Names{"Recent workspaces", "card one | /w/one", "card two | Work:two",
                                 "card three | /w/three/"}));
    FolderCard* card = cardAt(view, 0);
    // Compared as one list in the order background, hover, name, path, border, so a mix-up of two
    // pens shows in a single failure.
    EXPECT_EQ((std::vector<int>{card->backgroundPen, card->hoverPen, card->namePen, card->pathPen, card->borderPen}),
              (std::vector<int>{22, 23, 24, 25, 26}));
    EXPECT_EQ(card->growX, 1);

    // Adding a folder that is already listed brings it to the front. The page shows this only
    // after a rebuild, and row 1 is the first card because row 0 is the heading.
    view->recentFolders->add(str("Work:two"));
    view->rebuild();
    EXPECT_EQ(rows(view)[1], "card two | Work:two");
}

// A real window with two cards, for tests that send mouse events. Paths handed to the open handler
// collect in opened, so a test can tell both which folder was opened and how often.
class WelcomeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = VxTest::Headless::openWindow(600, 300);
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        view = welcomeOf({"/w/one", "/w/two"});
        view->openHandler = [this](const Ref<String>& path) {
            opened.push_back(text(path));
            return true;
        };
        // Room beside the page, where the pointer can go that is not a card.
        auto row = make<Vx::Uix::HStack>(0.0);
        auto aside = make<Vx::Uix::Label>(str("aside"));
        aside->growY = 1;
        row->addChild(view);
        row->addChild(aside);
        window->setRootView(row);
        // The order matters: rebuild() makes the cards and layout() gives them their places,
        // without which middleOf() would have no usable rectangle to aim at.
        view->rebuild();
        window->layout();
        window->repaint();
    }
    void TearDown() override { window->close(); }

    // The middle of the card in window coordinates.
    std::pair<int, int> middleOf(FolderCard* card) const {
        Ref<Vx::Uix::Rectangle> r = card->computeWindowRect();
        return {int(r->x + r->width / 2), int(r->y + r->height / 2)};
    }

    Ref<Vx::Uix::Window> window;
    Ref<WelcomeView> view;
    Names opened;
};

TEST_F(WelcomeWindow, APrimaryPressOpensTheFolderAtOnce) {
    auto [x, y] = middleOf(cardAt(view, 1));
    VxTest::Headless::pushMove(*window, x, y);
    // A full click with the secondary button on the same card comes first, to show that only the
    // primary button opens a folder.
    VxTest::Headless::pushButton(*window, true, x, y, SDL_BUTTON_RIGHT);
    VxTest::Headless::pushButton(*window, false, x, y, SDL_BUTTON_RIGHT);
    VxTest::Headless::drain(*window);
    EXPECT_EQ(opened, Names{});
    // The press alone opens; the release may come anywhere.
    VxTest::Headless::pushButton(*window, true, x, y);
    VxTest::Headless::drain(*window);
    EXPECT_EQ(opened, Names{"/w/two"});
    // Released at the far corner of the window, away from the card. The list still has one entry,
    // so the release neither opens the folder again nor undoes the press.
    VxTest::Headless::pushButton(*window, false, 590, 290);
    VxTest::Headless::drain(*window);
    EXPECT_EQ(opened, Names{"/w/two"});
}

TEST_F(WelcomeWindow, HoverFollowsThePointerAndNeverSticks) {
    // Held here, so the card can be asked after a rebuild took it off the page.
    Ref<FolderCard> first(cardAt(view, 0));
    Ref<FolderCard> second(cardAt(view, 1));
    auto [x1, y1] = middleOf(first.get());
    auto [x2, y2] = middleOf(second.get());
    VxTest::Headless::pushMove(*window, x1, y1);
    VxTest::Headless::drain(*window);
    EXPECT_TRUE(first->hovered);
    VxTest::Headless::pushMove(*window, x2, y2);
    VxTest::Headless::drain(*window);
    EXPECT_FALSE(first->hovered);
    EXPECT_TRUE(second->hovered);
    // The window is 600 wide, so x = 590 lies over the label beside the page. No other card takes
    // over the hover here; the card has to notice by itself that the pointer has left.
    VxTest::Headless::pushMove(*window, 590, 10);
    VxTest::Headless::drain(*window);
    EXPECT_FALSE(second->hovered);
    // A card leaves the window's listeners when a rebuild takes it away.
    view->rebuild();
    EXPECT_FALSE(first->windowMouseListener);
}

TEST_F(WelcomeWindow, ALongListScrollsWithItsHeading) {
    for (int i = 0; i < 20; i++) view->recentFolders->add(str("/w/folder" + std::to_string(i)));
    view->rebuild();
    // The list started with two folders and got 20 more, yet holds 20: the oldest two fell off the
    // end. The page then has 21 children, the heading and 20 cards.
    EXPECT_EQ(view->recentFolders->getSize(), 20);
    EXPECT_EQ(view->content->getChildren()->getSize(), 21);
    // The heading is a child of the scrolled content, not fixed above it, so scrolling by 100
    // pixels moves it up by the same 100.
    double headingTop = view->content->getChildren()->get(0)->computeWindowRect()->y;
    EXPECT_TRUE(view->scroll->scrollByPixels(100.0));
    EXPECT_EQ(view->content->getChildren()->get(0)->computeWindowRect()->y, headingTop - 100.0);
}

TEST(FolderCardTest, MeasuresWithAndWithoutAFont) {
    auto card = make<FolderCard>(str("demo"), str("Work:Projects/demo"));
    EXPECT_EQ(card->minWidth(), 100.0);
    // With no font at all a text line counts as 10 high: 6 of padding above and below, two lines
    // and a gap of 2 make 34.
    EXPECT_EQ(card->minHeight(), 2 * 6.0 + 10.0 + 2.0 + 10.0);
    card->pathFont = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    // Without a name font the name is measured and drawn in the path font.
    double line = card->pathFont->getSize();
    EXPECT_EQ(card->nameHeight(), line);
    EXPECT_EQ(card->minHeight(), 2 * 6.0 + line + 2.0 + line);
    double pathWidth = card->pathFont->calculateStringWidth(card->path);
    EXPECT_GT(pathWidth, card->pathFont->calculateStringWidth(card->name));
    // The wider of the two texts decides, here the path, plus 10 on each side. The check before it
    // makes sure that the path really is the wider one.
    EXPECT_EQ(card->minWidth(), pathWidth + 20.0);
}

TEST(FolderCardTest, PaintsAFramedBoxWithNameOverPath) {
    auto card = make<FolderCard>(str("demo"), str("/w/demo"));
    card->pathFont = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    card->backgroundPen = 30;
    card->hoverPen = 31;
    card->namePen = 32;
    card->pathPen = 33;
    card->borderPen = 34;
    card->layout(0.0, 0.0, 200.0, 40.0);
    // Each round paints into a new recorder, so the counts below belong to one paint. Hover may
    // change only the fill and the pen behind the text; the frame and the text pens stay.
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered);
        card->hovered = hovered;
        Vx::Uix::Testing::RecordingGraphics g;
        card->paint(g);
        auto fills = g.callsOf("fillRect");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].foregroundPen, hovered ? 31 : 30);
        // The box is 200 by 40 and starts at 0, so its last column is 199 and its last row 39. The
        // frame below uses the same edges.
        EXPECT_EQ(fills[0].args, (std::vector<double>{0, 0, 199, 39}));
        auto lines = g.callsOf("drawLine");
        ASSERT_EQ(lines.size(), 4u);
        // Top, bottom, left, right. The loop compares by index, so the order of drawing is fixed
        // here too.
        const std::vector<std::vector<double>> frame = {{0, 0, 199, 0}, {0, 39, 199, 39}, {0, 0, 0, 39}, {199, 0, 199, 39}};
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].args, frame[i]);
            EXPECT_EQ(lines[i].foregroundPen, 34);
        }
        auto strings = g.callsOf("drawString");
        ASSERT_EQ(strings.size(), 2u);
        EXPECT_EQ(strings[0].text, "demo");
        EXPECT_EQ(strings[0].args, (std::vector<double>{10, 6}));
        EXPECT_EQ(strings[0].foregroundPen, 32);
        // The text is drawn with the fill's pen behind it; with the normal pen it would stand on a
        // differently coloured strip while hovered.
        EXPECT_EQ(strings[0].backgroundPen, hovered ? 31 : 30);
        EXPECT_EQ(strings[1].text, "/w/demo");
        // The path starts below the name: the padding of 6, the height of the name and the gap of
        // 2.
        EXPECT_EQ(strings[1].args, (std::vector<double>{10, 6 + card->nameHeight() + 2}));
        EXPECT_EQ(strings[1].foregroundPen, 33);
    }
}

}  // namespace
}  // namespace WelcomeTabTest
