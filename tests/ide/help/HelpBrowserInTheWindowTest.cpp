// The help browser as a user meets it: Ostrel Dovra > Help, picked through the real menu bar,
// runs the shipped help folder's script, which opens its index in the right side bar; a click
// on a topic shows its page in the markdown view, Back and the search field work on the index,
// and a topic whose page is missing or not text shows a message instead of an empty page.
#include <filesystem>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/apps/OverlayHost.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/markdown/MdParser.h"
#include "ide/help/HelpWrapper.h"
#include "tests/ide/script/ScriptExtensionFixture.h"
#include "tests/support/BuildPaths.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"

namespace ScriptHostTest {
namespace {

using Vx::Ref;
using Vx::Uix::View;

// Each test works on its own fresh copy of the help folder, taken from the source tree into the
// working directory, so it can delete or rewrite pages without touching the shipped ones. The
// helpers look the views up anew on each call instead of keeping pointers, because going to a page
// and back replaces what the panel holds.
class HelpBrowser : public ScriptExtensionFixture {
protected:
    void SetUp() override {
        ScriptExtensionFixture::SetUp();
        // The old copy has to go first: fs::copy with only the recursive option reports an error
        // for a file that already exists, and files left by an earlier test would otherwise mix
        // with the shipped ones.
        fs::remove_all("help");
        fs::copy(std::string(VX_SOURCE_DIR) + "/ide/data/help", "help", fs::copy_options::recursive);
    }

    // Ostrel Dovra > Help through the bar; answers what was printed.
    std::string openHelp() {
        // Settled before the capture starts, so that anything printed by earlier work stays out of
        // the answer.
        settle();
        testing::internal::CaptureStdout();
        const auto& menus = ctx->menuStrip->menus;
        int32_t menu = -1;
        for (int32_t m = 0; m < menus->getSize(); m++)
            if (menus->get(m)->title->toStdString() == "Ostrel Dovra") menu = m;
        EXPECT_GE(menu, 0);
        int32_t row = -1;
        const auto& items = menus->get(menu)->items;
        // An item may have no title, so that is checked before the text is compared.
        for (int32_t i = 0; i < items->getSize(); i++)
            if (items->get(i)->title && items->get(i)->title->toStdString() == "Help") row = i;
        EXPECT_GE(row, 0);
        // The middle of the title, computed from the bar's own layout: a title at x 10 with width
        // 40 is clicked at 30, at half the bar's height.
        VxTest::Headless::click(*window, int(bar->titleX(menu) + bar->titleWidth(menu) / 2),
                                int(bar->getReservedHeight() / 2));
        Ref<Vx::Uix::MenuPopup> popup = bar->getOpenPopups().at(0);
        // The popup's y counts from the top of the window's content, so the click adds up all the
        // offsets: content top 30, popup y 0, row top 44 and row height 22 give 85.
        VxTest::Headless::click(*window, int(popup->x + popup->width / 2),
                                int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        // The capture ends only after this, so that what the help script prints while it opens is
        // part of the answer. The layout gives the new panel's views their places for the clicks
        // that follow.
        settle();
        window->layout();
        return testing::internal::GetCapturedStdout();
    }

    // Null while no overlay is open. The pointer owns nothing, so ask again after a step that may
    // close or replace the panel.
    RiDir::AppPanel* panel() {
        Ref<RiDir::OverlayHost> overlay = Program::getActiveOverlay();
        return overlay ? overlay->getPanel().get() : nullptr;
    }
    // Null when the panel has no such button. A button hidden by the search is still found, so a
    // test tells "not there" (null) from "filtered out" (visible is false).
    Vx::Uix::Button* button(const std::string& text) { return find<Vx::Uix::Button>(Ref<View>(panel()), text); }
    // Null while the index is shown; the tests use this to tell the index from a page.
    RiDir::MarkdownView* page() { return find<RiDir::MarkdownView>(Ref<View>(panel())); }
    // The page's first block: its heading for every shipped topic.
    std::string firstLine() {
        // Without a page, or with an empty one, the answer is "". A first block that is not text
        // answers "?", so a failed comparison shows which of the two it was.
        RiDir::MarkdownView* view = page();
        if (!view || view->contentStack->getChildren()->isEmpty()) return "";
        auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view->contentStack->getChildren()->get(0).get());
        return text ? text->text->toStdString() : "?";
    }
    void clickButton(const std::string& text) {
        // ASSERT_TRUE leaves only this helper, not the calling test, so callers that go on to use
        // the page check page() themselves.
        Vx::Uix::Button* target = button(text);
        ASSERT_TRUE(target) << text;
        click(Ref<View>(target));
        settle();
        window->layout();
    }
};

TEST_F(HelpBrowser, HelpOpensTheIndexAndEveryTopicButtonShowsItsPage) {
    std::string out = openHelp();
    // Compared with nothing at all: apart from the cache lines, a successful opening is silent.
    EXPECT_EQ(withoutCacheLines(out), "") << out;
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->title->toStdString(), "Help");
    // The index: no page yet.
    EXPECT_FALSE(page());

    // The expected titles and files come from the same list the browser reads, so a topic added to
    // it is tested without a change here.
    Ref<Vx::Json::JsonArray> topics =
        Vx::Json::JsonParser(Vx::make<Vx::Util::Parsers::Text::TextParser>(Vx::IO::readFromFile(VX_STR("help/topics.json"))))
            .parse()
            ->asObject()
            ->getArray(VX_STR("topics"));
    // Keeps the loop below from passing on an empty or shortened list.
    ASSERT_GE(topics->size(), 11);
    for (int32_t i = 0; i < topics->size(); i++) {
        Ref<Vx::Json::JsonObject> topic = topics->getJsonObject(i);
        std::string title = topic->getString(VX_STR("title"))->toStdString();
        std::string md = Vx::IO::readFromFile(VX_STR("help/") + topic->getString(VX_STR("file")))->toStdString();
        clickButton(title);
        ASSERT_TRUE(page()) << title;
        // A page has to begin with "# " and its heading. For "# Git\n" the line break is at 5, so
        // substr(2, 3) gives "Git".
        EXPECT_EQ(firstLine(), md.substr(2, md.find('\n') - 2)) << title;
        EXPECT_FALSE(button(title)) << "the index is still shown for " << title;
        // Back has to bring the index again before the next round, which looks for its topic's
        // button there.
        clickButton("Back to the topics");
        EXPECT_FALSE(page());
    }
}

// The wheel over a page scrolls it, also when the page is shown again after Back.
TEST_F(HelpBrowser, TheWheelScrollsAPageShownAgainAfterBack) {
    openHelp();
    ASSERT_TRUE(panel());
    // The second round meets the page that was opened again after Back.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        clickButton("Git");
        ASSERT_TRUE(page());
        window->paint();
        // A page starts at the top in both rounds, so a position above 0 further down can only
        // come from this round's wheel.
        ASSERT_EQ(page()->scroll->getScrollY(), 0.0);
        Ref<Vx::Uix::Rectangle> r = page()->scroll->computeWindowRect();
        // The rectangle is relative to the window's content, so the content's left and top are
        // added to reach the middle of the scroll area. The pointer must be there before the wheel
        // turns.
        VxTest::Headless::pushMove(*window, int(window->contentLeft() + r->x + r->width / 2),
                                   int(window->contentTop() + r->y + r->height / 2));
        // Negative steps move towards the end of the page. The events are only queued here; drain
        // below handles them.
        for (int i = 0; i < 5; i++) VxTest::Headless::pushWheel(*window, -3);
        VxTest::Headless::drain(*window);
        window->paint();
        EXPECT_GT(page()->scroll->getScrollY(), 0.0);
        clickButton("Back to the topics");
    }
}

TEST_F(HelpBrowser, TheSearchFieldKeepsOnlyTheTopicsThatMatch) {
    openHelp();
    ASSERT_TRUE(panel());
    auto* field = find<Vx::Uix::TextField>(Ref<View>(panel()));
    ASSERT_TRUE(field);
    // The click gives the field the focus, so that the typed text and Return reach it.
    click(Ref<View>(field));
    type("commit");
    key(SDLK_RETURN);
    settle();
    EXPECT_TRUE(button("Git")->visible);
    EXPECT_FALSE(button("Workspaces")->visible);
    EXPECT_FALSE(button("The Scripting Language")->visible);
    // Emptied, every topic is back.
    field->setText(VX_STR(""));
    // Setting the text from code does not count as a search here; the button starts it, as Return
    // does above.
    clickButton("Search");
    EXPECT_TRUE(button("Workspaces")->visible);
    EXPECT_TRUE(button("Git")->visible);
    // File-editor and highlighter scripts are found in the scripting language's topic.
    for (const char* word : {"Dabbet", "onPaint", "tokenizeLine", "custom-script"}) {
        // Cleared for each word, or the second search would still hold "Dabbet" from the first.
        field->setText(VX_STR(""));
        click(Ref<View>(field));
        type(word);
        key(SDLK_RETURN);
        EXPECT_TRUE(button("The Scripting Language")->visible) << word;
        // Shows that the filter really ran: with every topic visible the check above would pass
        // too.
        EXPECT_FALSE(button("Git")->visible) << word;
    }
}

// Whatever a page calls its sections, typed in any case, finds the page's topic: the search
// folds the letters' case and each section heading stands among its topic's search words.
TEST_F(HelpBrowser, EveryHeadingOfAPageFindsItsTopicInAnyCase) {
    openHelp();
    ASSERT_TRUE(panel());
    auto* field = find<Vx::Uix::TextField>(Ref<View>(panel()));
    ASSERT_TRUE(field);
    auto search = [&](const std::string& text) {
        field->setText(VX_STR(""));
        click(Ref<View>(field));
        type(text.c_str());
        key(SDLK_RETURN);
        settle();
    };
    Ref<Vx::Json::JsonArray> topics =
        Vx::Json::JsonParser(Vx::make<Vx::Util::Parsers::Text::TextParser>(Vx::IO::readFromFile(VX_STR("help/topics.json"))))
            .parse()
            ->asObject()
            ->getArray(VX_STR("topics"));
    int headings = 0;
    for (int32_t i = 0; i < topics->size(); i++) {
        Ref<Vx::Json::JsonObject> topic = topics->getJsonObject(i);
        std::string title = topic->getString(VX_STR("title"))->toStdString();
        std::istringstream md(Vx::IO::readFromFile(VX_STR("help/") + topic->getString(VX_STR("file")))->toStdString());
        for (std::string line; std::getline(md, line);) {
            // Any line starting with "#" counts, also one inside a code block, so the text of such
            // a line has to be found by the search as well.
            if (line.rfind("#", 0) != 0) continue;
            // "## Machine code" loses first its marks, then the blanks before the text, leaving
            // "Machine code".
            std::string heading = line.substr(line.find_first_not_of('#'));
            heading = heading.substr(heading.find_first_not_of(' '));
            std::string lower = heading, upper = heading;
            // The cast to unsigned char is needed because std::tolower and std::toupper are
            // undefined for negative values, which bytes of non-ASCII letters can be where char is
            // signed.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& typed : {heading, lower, upper}) {
                search(typed);
                Vx::Uix::Button* shown = button(title);
                ASSERT_TRUE(shown) << title;
                EXPECT_TRUE(shown->visible) << "\"" << typed << "\" does not find " << title;
            }
            headings++;
        }
    }
    // Guards against a run that read no headings and so checked nothing.
    EXPECT_GE(headings, 30);
    // What a reader of the extensions topic, which points to "Machine code", would type.
    for (const char* typed : {"machine code", "file-editor", "step budget", "highlighter scripts"}) {
        search(typed);
        EXPECT_TRUE(button("The Scripting Language")->visible) << typed;
        EXPECT_FALSE(button("Git")->visible) << typed;
    }
}

// The markdown reader takes a list item as one line: an item wrapped onto the next line would
// show as an item and a loose paragraph. Every shipped page writes its items whole.
TEST(HelpPages, EveryListItemOfAShippedPageIsOneItem) {
    namespace md = RiDir::Modules::Markdown;
    int items = 0;
    for (const auto& entry : fs::directory_iterator(std::string(VX_SOURCE_DIR) + "/ide/data/help")) {
        if (entry.path().extension() != ".md") continue;
        std::string text = Vx::IO::readFromFile(Vx::Lang::String::fromUtf8(entry.path().string()))->toStdString();
        std::vector<md::MdParser::Span> spans;
        Ref<md::MdDocument> document = md::MdParser::parse(text, spans);
        // The parser fills one span of source lines per block, and the loop uses one index for
        // both lists.
        ASSERT_EQ(spans.size(), static_cast<size_t>(document->blocks->getSize()));
        // Starts at 1 because each block is compared with the one before it; a page with no blocks
        // or one block is skipped.
        for (size_t b = 1; b < spans.size(); b++) {
            int32_t type = document->blocks->get(static_cast<int32_t>(b))->type;
            int32_t before = document->blocks->get(static_cast<int32_t>(b - 1))->type;
            bool afterList = before == md::MdBlockType::UNORDERED_LIST || before == md::MdBlockType::ORDERED_LIST;
            EXPECT_FALSE(type == md::MdBlockType::PARAGRAPH && afterList && spans[b - 1].end == spans[b].start)
                << entry.path().filename() << ": the paragraph at line " << spans[b].start + 1
                << " continues the item above it";
            // Counts the items of the list before block b, so a list that closes a page is not
            // counted.
            if (afterList) items += document->blocks->get(static_cast<int32_t>(b - 1))->children->getSize();
        }
    }
    EXPECT_GT(items, 20);
}

TEST_F(HelpBrowser, AMissingOrBinaryTopicPageShowsAMessage) {
    fs::remove("help/git.md");
    // The length is given because the bytes end in three NULs; without it the string would stop
    // after the eighth byte.
    std::ofstream("help/extshelf.md", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0", 11);
    openHelp();
    for (const char* title : {"Git", "extshelf"}) {
        testing::internal::CaptureStdout();
        clickButton(title);
        std::string out = testing::internal::GetCapturedStdout();
        // The missing page and the binary one are reported by the same line, and both show the
        // message as a page that Back leaves.
        EXPECT_NE(out.find("[help] topic page not readable: "), std::string::npos) << out;
        EXPECT_EQ(firstLine(), "Page not available") << title;
        clickButton("Back to the topics");
    }
    // The other pages still open.
    clickButton("Workspaces");
    EXPECT_EQ(firstLine(), "Workspaces");
}

TEST_F(HelpBrowser, WithoutTopicsOrWithABadListHelpSaysSoAndGoesOn) {
    fs::remove("help/topics.json");
    // The whole output is compared, without stripping cache lines: the missing list is the only
    // thing reported, and no panel opens.
    EXPECT_EQ(openHelp(), "[help] topics.json not found at help/topics.json\n");
    EXPECT_FALSE(panel());

    // A list that breaks part way keeps the topics before the fault.
    std::ofstream("help/topics.json") << R"({"topics":[{"id":"git","title":"Git","file":"git.md"},
        {"id":"","file":"none.md"}, null, {"id":"editor","title":"Editor and Tabs","file":"editor.md"}]})";
    // Opened a second time in the same window: the list is read again, and the earlier failure
    // does not stick.
    std::string out = openHelp();
    EXPECT_NE(out.find("[help] topics.json parse failed: "), std::string::npos) << out;
    ASSERT_TRUE(panel());
    clickButton("Git");
    EXPECT_EQ(firstLine(), "Git");
}

// The script's side of the host class, with a script of the test's own.
TEST_F(HelpBrowser, TheHelpClassAnswersItsTableAndLogsItsLines) {
    // Two topics share the id "a" and the third has neither title nor keywords. The count stays 3,
    // and readMarkdown("a") takes the first match, a.md.
    std::ofstream("help/topics.json") << R"({"topics":[{"id":"a","title":"A","file":"a.md","keywords":"x y"},
        {"id":"a","title":"Second","file":"b.md"}, {"id":"b","file":"missing.md"}]})";
    std::ofstream("help/a.md") << "# A\n";
    std::ofstream("help/b.md") << "# B\n";
    std::ofstream("help/form.xml") << R"(<Form><Label text="x"/><Button id="go" title="Later" text="Go"/></Form>)";
    std::ofstream("help/help.vxs") << R"(
class HelpPanel {
    fun onOpen() {
        Help.log(Help.topicCount().toString() + " [" + Help.topicId(-1) + Help.topicId(3) + Help.topicTitle(3) +
                 Help.topicKeywords(-1) + "] " + Help.topicKeywords(0) + " " + Help.readMarkdown("a").trim() +
                 " [" + Help.readMarkdown("b") + Help.readMarkdown("zz") + "]")
        Help.setContent("page", "x")
        Help.openInSidebar("nothing.xml", "window")
        Help.openInSidebar("form.xml", "Window")
        Help.openInSidebar("form.xml", "bottomBar")
        Help.setContent("page", "x")
        Help.log("field [" + Help.fieldText("go") + "]")
    }
}
)";
    // The expected text fixes the order of the lines too. Indexes -1 and 3 answer empty strings,
    // as does readMarkdown for a missing file or an unknown id, without a line of its own.
    // fieldText is empty for "go", which is a button.
    std::string out = withoutCacheLines(openHelp());
    EXPECT_EQ(out,
              "[help] 3 [] x y # A []\n"
              "[help] setContent: no formResult\n"
              "[help] form file not found: help/nothing.xml\n"
              "[help] wireButtonClicks: onButtonClick not found on HelpPanel\n"
              "[help] setContent: MarkdownView 'page' not found\n"
              "[help] field []\n")
        << out;
    // "Window" is not "window": the right side bar; the title comes from the later element.
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->title->toStdString(), "Later");
}

TEST(HelpTitle, TheTitleIsTheFirstTitleAttributeAfterTheFormTag) {
    struct Case {
        const char* form;
        const char* title;
    };
    // A title before the form tag, a text without that tag and a title whose quote never closes
    // all give "". The value is taken as written: "&amp;" is not decoded and the trailing blank
    // stays.
    for (Case c : {Case{R"(<Form title="Help me">)", "Help me"}, {R"(<Form><Button title="Late"/>)", "Late"},
                   {R"(<ViewTemplate title="T">)", ""}, {R"(<Form title="">)", ""}, {R"(<Form title="open)", ""},
                   {R"(<Label title="x"/><Form>)", ""}, {R"(<Form title="a &amp; b ">)", "a &amp; b "}})
        EXPECT_EQ(RiDir::Script::HelpWrapper::extractTitle(Vx::Lang::String::fromUtf8(c.form))->toStdString(), c.title)
            << c.form;
}

}  // namespace
}  // namespace ScriptHostTest
