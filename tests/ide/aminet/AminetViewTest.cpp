// The Aminet browser hosted in a real toolkit window and opened from the Tools menu, through
// the fake arcfind: the recent list, a search typed into the field, paging, a detail page, a
// download, the back link and the error page; stale outcomes; the footer rules, the rows and
// the page argument.
//
// The Tools menu offers "Aminet" only on the Amiga family, so the fixture builds the tool apps
// with the platform forced to "amigaos"; the requests then run under this host's own rules
// (its shell and its temporary folder), as the platform is put back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <typeinfo>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "ide/aminet/AminetApp.h"
#include "ide/aminet/AminetView.h"
#include "ide/cli/CommandPath.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/aminet/FakeArcfindScript.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/text/WrappedTextView.h"

namespace ViewTest {

namespace fs = std::filesystem;
using MenusTest::str;
using RiDir::AminetRow;
using RiDir::AminetView;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Words = VxTest::FakeArcfindScript::Words;

// Searches depth first and counts the starting view itself as a hit. It goes down into groups and
// panels; other views end their branch. The pointer is borrowed from the tree, and null means no
// such view.
template <class T>
T* findView(Vx::Uix::View* view) {
    if (!view) return nullptr;
    if (auto* hit = dynamic_cast<T*>(view)) return hit;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren())
            if (T* found = findView<T>(child.get())) return found;
    } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
        // A panel without a child passes null on, which the check at the top turns into "not
        // found".
        return findView<T>(panel->getChild().get());
    }
    return nullptr;
}

// The texts of the labels, wrapped texts and dividers directly below a group, in order.
std::vector<std::string> texts(Vx::Uix::ViewGroup& group) {
    std::vector<std::string> out;
    // Nested groups are flattened in place, so the result reads as the page does from top to
    // bottom. Views of other kinds leave no entry, so a comparison with this list says nothing
    // about them.
    for (const auto& child : *group.getChildren()) {
        if (auto* label = dynamic_cast<Vx::Uix::Label*>(child.get()))
            out.push_back(label->text->toStdString());
        else if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(child.get()))
            out.push_back(text->text->toStdString());
        else if (dynamic_cast<Vx::Uix::Separator*>(child.get()))
            out.push_back("----");
        else if (auto* inner = dynamic_cast<Vx::Uix::ViewGroup*>(child.get()))
            for (const std::string& t : texts(*inner)) out.push_back(t);
    }
    return out;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails instead of the helper raising.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hosts the view in the window of the menu fixture and drives it as a user would. Requests run on
// workers, and their outcomes reach the view while the test pumps, so a test has to pump before it
// looks for a result.
class HostedAminet : public MenusTest::MenusFixture {
protected:
    // The screen is opened before the base fixture sets up; the settings, the context and the
    // scratch folder are used after it. The platform is forced around buildToolApps alone.
    void SetUp() override {
        // The IDE's palette, so the pens paint as in the IDE.
        auto pens = Vx::Lang::Array<uint8_t>::create(12);
        Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
        screen = Vx::Uix::Screen::openScreen(32, 0, VX_STR("aminet"), pens, RiDir::Program::buildPalette(), 1000, 700);
        MenusTest::MenusFixture::SetUp();
        settings->aminetDownloadPath = str(scratch + "/dl");
        fs::create_directories(scratch + "/dl");
        RiDir::CommandPath::forcedPlatform = str("amigaos");
        RiDir::Program::buildToolApps(ctx);
        RiDir::CommandPath::forcedPlatform = str("linux-x64");
        // The strip is made anew after the tool apps, so that its second part can offer the Aminet
        // entry the tests pick.
        ctx->menuStrip = make<Vx::Uix::MenuStrip>();
        RiDir::Program::buildMenuStripSecondPart(ctx);
    }
    void TearDown() override {
        // Outcomes still on their way land before the window goes.
        VxTest::waitUntil([this] {
            pumpOnce();
            // The spinner stands for a request still under way. The view is null when opening it
            // failed, and then there is nothing to wait for.
            return !view || !view->searchField->spinnerCursor;
        }, 20000);
        RiDir::CommandPath::forcedPlatform = nullptr;
        // folderTree is static and outlives the test, so a handler left on it would carry over
        // into the next one.
        if (RiDir::Program::folderTree) RiDir::Program::folderTree->onFolderSecondaryClick = nullptr;
        view = nullptr;
        MenusTest::MenusFixture::TearDown();
    }

    // One turn of the main loop: the window's own tasks, then the scheduler's main-thread tasks,
    // then the window's pending events.
    void pumpOnce() {
        window->pumpMainThreadTasks();
        Vx::Threading::TaskScheduler::handleMainTasks();
        VxTest::Headless::drain(*window);
    }
    // Pumps before each check, so a condition that is met by work already queued holds at the
    // first look. Gives up after 20 seconds and returns false.
    bool pumpUntil(const std::function<bool()>& done) {
        return VxTest::waitUntil([&] {
            pumpOnce();
            return done();
        }, 20000);
    }
    std::string status() const { return view->statusLabel->text->toStdString(); }
    // Waits for the exact status text and reports the one that stayed if it never comes. The
    // result is returned as well, so that a test can stop with ASSERT_TRUE when its next steps
    // need that page.
    bool statusIs(const std::string& text) {
        bool ok = pumpUntil([&] { return status() == text; });
        EXPECT_TRUE(ok) << "status stayed \"" << status() << "\", not \"" << text << "\"";
        return ok;
    }
    void clickView(Vx::Uix::View& target) {
        // Views added since the last layout have no valid place yet, so the layout has to come
        // before the rectangle is read. A view at x 10, y 100 with height 20 is clicked at (14,
        // 110).
        window->layout();
        Ref<Vx::Uix::Rectangle> r = target.computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + 4), int(r->y + r->height / 2));
    }
    // Finds the first label below the view whose text matches exactly, or null. The pointer
    // belongs to the page now shown and must be looked up again after the page is rebuilt.
    Vx::Uix::Label* link(const std::string& text) {
        std::function<Vx::Uix::Label*(Vx::Uix::View*)> walk = [&](Vx::Uix::View* v) -> Vx::Uix::Label* {
            if (auto* label = dynamic_cast<Vx::Uix::Label*>(v)) return label->text->toStdString() == text ? label : nullptr;
            if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(v))
                for (const auto& child : *group->getChildren())
                    if (Vx::Uix::Label* hit = walk(child.get())) return hit;
            // The walk enters the scroller as well as groups and panels, since the links of a
            // detail page lie inside it.
            if (auto* scroller = dynamic_cast<Vx::Uix::ScrollView*>(v)) return walk(scroller->getChild().get());
            if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(v)) return walk(panel->getChild().get());
            return nullptr;
        };
        return walk(view.get());
    }
    void openFromTheToolsMenu() {
        ASSERT_TRUE(pick("Tools", "Aminet"));
        // The view is owned by the pane it was opened in; this reference keeps it alive beside
        // that, until TearDown lets go of it.
        view = Ref<AminetView>(findView<AminetView>(pane.get()));
        ASSERT_TRUE(view);
    }
    // With AMINET_SHOTS set to a folder, the window's frame goes there as NAME.png (and, with
    // AMINET_SHOTS_SCREEN and a display, the X screen as NAME-screen.png).
    void shot(const char* name) {
        const char* dir = std::getenv("AMINET_SHOTS");
        if (!dir) return;
        // A full repaint is asked for first, so the picture holds the whole window and not just
        // the parts that changed last.
        window->requestFullRepaint();
        pumpOnce();
        window->paint();
        int32_t w = 0, h = 0;
        // Without a host or a readable output size there are no pixels to fetch, and the picture
        // is skipped without failing the test.
        if (!window->getHost() || !window->getHost()->readOutputSize(w, h)) return;
        auto image = Vx::Imaging::Image::createARGB(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        if (window->readOffscreenPixels(0, 0, w, h, image->pixelColors->data()))
            Vx::Imaging::Png::PngWriter::write(image, str(std::string(dir) + "/" + name + ".png"));
        // Under a real display, the screen as the X server shows it.
        if (std::getenv("DISPLAY") && std::getenv("AMINET_SHOTS_SCREEN"))
            std::system(("import -window root '" + std::string(dir) + "/" + name + "-screen.png'").c_str());
    }

    Ref<Vx::Uix::Screen> screen;
    // A fake of its own for each test. runs() lists the arguments of each run in the order they
    // were recorded, without the program's name.
    VxTest::FakeArcfindScript arcfind;
    // Null until openFromTheToolsMenu has found the view, so that call comes first in each hosted
    // test.
    Ref<AminetView> view;
};

// Walks one session from start to end, each step building on the page the last one left. The
// status line tells when a step is done, and the fake's recorded runs tell what was really asked.
TEST_F(HostedAminet, SearchPagesDetailDownloadAndErrorThroughTheWindow) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    EXPECT_EQ(arcfind.runs().back(), (Words{"recent", "--json"}));
    EXPECT_TRUE(view->listMode);
    EXPECT_EQ(view->rowList->itemCount, 49);
    EXPECT_EQ(view->pagingBar->getChildren()->getSize(), 0);  // recent uploads never page
    EXPECT_FALSE(view->searchField->spinnerCursor);

    // A search typed into the field and sent with Return.
    clickView(*view->searchField);
    VxTest::Headless::type(*window, "tools");
    VxTest::Headless::key(*window, SDLK_RETURN);
    ASSERT_TRUE(statusIs("Search: tools (50)"));
    EXPECT_EQ(arcfind.runs().back(), (Words{"search", "tools", "1", "--json"}));
    // "Page 1" without "of N" is the footer of a result that names no page total; "Next >" is
    // offered because 50 rows make a full page.
    EXPECT_EQ(texts(*view->pagingBar), (std::vector<std::string>{"----", "Page 1", "Next >"}));
    // One of the log lines looked for below is the time of the first paint, so the window has to
    // be painted before the log is read.
    window->requestFullRepaint();
    pumpOnce();
    window->paint();
    std::string log = slurp("aminet-bridge.log");
    EXPECT_NE(log.find("time: view build "), std::string::npos);
    // The line break inside the text also checks the order: the layout time must come directly
    // after the build time.
    EXPECT_NE(log.find(" ms (50 cards)\ntime: window layout "), std::string::npos);
    EXPECT_NE(log.find("time: [t3] first paint "), std::string::npos);
    shot("list");

    ASSERT_TRUE(link("Next >"));
    clickView(*link("Next >"));
    // Pages 1 and 2 share the same status text, so the page number in the newest run has to be
    // checked too. The size comes first because a "recent" run has just two words and no index 2.
    ASSERT_TRUE(pumpUntil([&] { return arcfind.runs().back().size() == 4 && arcfind.runs().back()[2] == "2" &&
                                       status() == "Search: tools (50)"; }))
        << status() << " / " << arcfind.runs().back().size() << " " << arcfind.runs().back()[1];
    EXPECT_EQ(texts(*view->pagingBar), (std::vector<std::string>{"----", "< Prev", "Page 2", "Next >"}));

    // The first row's description opens its detail page.
    window->layout();
    // The list's children are its rows, and the layout just before puts them in place for the data
    // now shown.
    auto* first = dynamic_cast<AminetRow*>(view->rowList->getChildren()->get(0).get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pathLabel->text->toStdString(), "dev/misc  1K");
    EXPECT_EQ(first->descLabel->text->toStdString(), "Test archive number 1");
    clickView(*first->descLabel);
    ASSERT_TRUE(statusIs("dev/misc/tool1.lha"));
    EXPECT_EQ(arcfind.runs().back(), (Words{"detail", "dev/misc", "tool1.lha", "--json"}));
    EXPECT_FALSE(view->listMode);
    // "Short: A test archive" appears twice because the readme, the last entry, begins with the
    // same words as the description field.
    EXPECT_EQ(texts(*view->resultStack),
              (std::vector<std::string>{"< Back to results", "Download tool1.lha", "----", "Short: A test archive",
                                        "Author: A. Author", "Uploader: up@example.org", "Type: lha", "Version: 1.2",
                                        "Architecture: m68k-amigaos", "Date: 2024-01-01",
                                        "URL: https://aminet.example/dev/misc/tool1.lha", "Downloads: 7", "----",
                                        "Short: A test archive\n\nThis archive exists only for tests."}));
    EXPECT_EQ(view->pagingBar->getChildren()->getSize(), 0);
    shot("detail");

    ASSERT_TRUE(link("Download tool1.lha"));
    clickView(*link("Download tool1.lha"));
    // The count is the size of the fake's file: "archive bytes" is 13 characters long.
    ASSERT_TRUE(statusIs("Saved tool1.lha to " + scratch + "/dl/tool1.lha (13 bytes)"));
    EXPECT_EQ(slurp(scratch + "/dl/tool1.lha"), "archive bytes");
    EXPECT_EQ(texts(*view->resultStack).front(), "< Back to results");  // the page stays

    // Going back must show the kept results, page 2 included, without asking arcfind again. That
    // is why a single pump is enough and the number of runs has to stay the same.
    size_t before = arcfind.runs().size();
    ASSERT_TRUE(link("< Back to results"));
    clickView(*link("< Back to results"));
    pumpOnce();
    EXPECT_EQ(status(), "Search: tools (50)");
    EXPECT_TRUE(view->listMode);
    EXPECT_EQ(texts(*view->pagingBar), (std::vector<std::string>{"----", "< Prev", "Page 2", "Next >"}));
    EXPECT_EQ(arcfind.runs().size(), before);

    // A failing run shows the error page.
    arcfind.reply("fail-error");
    clickView(*view->searchField);
    VxTest::Headless::type(*window, " broken");
    VxTest::Headless::key(*window, SDLK_RETURN);
    ASSERT_TRUE(statusIs("Search failed: server said no"));
    EXPECT_FALSE(view->listMode);
    EXPECT_EQ(view->resultStack->getChildren()->getSize(), 0);
    EXPECT_EQ(view->pagingBar->getChildren()->getSize(), 0);
    // Child 2 is the place for the page itself. On the error page the scroller stands there in
    // place of the row list.
    EXPECT_EQ(view->getChildren()->get(2).get(), view->scroll.get());
    shot("error");
    arcfind.reply("");
    // A reply that carries an error is shown in its own words; a run that ends with a bad exit
    // code is described by that code.
    arcfind.exitCode(3);
    view->showDetail(str("dev/misc"), str("x.lha"));
    ASSERT_TRUE(statusIs("Detail failed: arcfind exited with code 3"));
    arcfind.exitCode(0);
    // A run can exit with 0 and still fail: this reply leads to a download without contents, which
    // is reported as such.
    arcfind.reply("negative");
    view->downloadFile(str("dev/misc"), str("x.lha"));
    ASSERT_TRUE(statusIs("Download failed: empty download"));
}

// Each request raises the generation, and an outcome is shown if its generation is still the
// newest. The test overtakes a download with a search, then hands in an outdated outcome directly.
TEST_F(HostedAminet, OnlyTheNewestRequestsOutcomeIsShown) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    size_t runs = arcfind.runs().size();
    // A second of sleep keeps the download from ending before the search has been started.
    arcfind.sleepSeconds("1");
    // A download outcome that arrives after a newer request is dropped too.
    view->downloadFile(str("dev/misc"), str("first.lha"));
    view->runSearch(str("second"));
    EXPECT_TRUE(view->searchField->spinnerCursor);
    EXPECT_TRUE(view->searchField->readOnly);
    // The download and the search run side by side, each on its worker; whichever ends first,
    // only the search's outcome shows.
    ASSERT_TRUE(pumpUntil([&] { return arcfind.runs().size() == runs + 2; }));
    pumpOnce();
    // Both runs have been recorded by now, and the status still belongs to the search, the newer
    // request.
    EXPECT_EQ(status(), "Searching for second...");
    EXPECT_TRUE(view->searchField->spinnerCursor);
    ASSERT_TRUE(statusIs("Search: second (50)"));
    EXPECT_FALSE(view->searchField->spinnerCursor);
    // The two workers may be recorded in either order, so the kinds are compared without regard to
    // it.
    std::multiset<std::string> kinds = {arcfind.runs()[runs][0], arcfind.runs()[runs + 1][0]};
    EXPECT_EQ(kinds, (std::multiset<std::string>{"download", "search"}));

    // A late outcome of an older generation changes nothing.
    auto late = make<RiDir::AminetResultApplier>(view, AminetView::SEARCH, view->getRequestGen() - 1, str("first"), str("1"),
                                                 String::empty(), nullptr, nullptr, -1, String::empty(), str("late"));
    // Run directly on this thread, so the age of its generation, one less than the current, is
    // what decides and not the timing of a worker.
    late->run();
    EXPECT_EQ(status(), "Search: second (50)");
    EXPECT_TRUE(view->listMode);

    // A blank query loads recent uploads and forgets the query.
    arcfind.sleepSeconds("");
    view->runSearch(str("   "));
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    EXPECT_EQ(view->lastQuery->toStdString(), "");
    view->goToSearchPage(2);
    // A request sets its status at once, before any pumping. The unchanged text therefore shows
    // that paging without a query started nothing.
    EXPECT_EQ(status(), "Recent uploads (49)");
}

// A lookup that hangs must not hold up the next one. Each case starts one lookup that cannot end
// in time and then another, which has to show its page soon.
TEST_F(HostedAminet, ANewRequestEndsTheLookupThatHangsAndLookupsHaveAShortLimit) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    struct Case {
        const char* name;
        std::function<void()> hanging;
        std::function<void()> next;
        std::string shown;
    };
    // The last case pages a search that never answered. It works because the query is remembered
    // when the search starts and not when its results arrive.
    const std::vector<Case> cases = {
        {"search, then a row's detail", [&] { view->runSearch(str("stuck")); },
         [&] { view->showDetail(str("dev/misc"), str("tool1.lha")); }, "dev/misc/tool1.lha"},
        {"detail, then a search", [&] { view->showDetail(str("dev/misc"), str("stuck.lha")); },
         [&] { view->runSearch(str("tools")); }, "Search: tools (50)"},
        {"search, then its next page", [&] { view->runSearch(str("stuck")); }, [&] { view->goToSearchPage(2); },
         "Search: stuck (50)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t runs = arcfind.runs().size();
        arcfind.sleepSeconds("1000");
        c.hanging();
        // The hanging run has to be under way before the sleep is taken off below, or it would
        // answer by itself.
        ASSERT_TRUE(pumpUntil([&] { return arcfind.runs().size() == runs + 1; }));
        arcfind.sleepSeconds("");
        auto started = std::chrono::steady_clock::now();
        c.next();
        ASSERT_TRUE(statusIs(c.shown));
        EXPECT_FALSE(view->searchField->spinnerCursor);
        // 15 seconds is half the lookup limit of 30, so a pass means that the new request ended
        // the old run and not that the run reached its own limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    }

    // Left alone, a lookup ends at its own limit, while a download keeps the longer one.
    int64_t lookupLimit = RiDir::ArcfindBridge::lookupTimeLimitMillis;
    // The limit is static, so the old value is kept and put back below. 1000 milliseconds is what
    // the error text shows as "1 s".
    RiDir::ArcfindBridge::lookupTimeLimitMillis = 1000;
    arcfind.sleepSeconds("1000");
    view->runSearch(str("stuck"));
    // The outcome is kept in a variable and checked after the limit is restored; an ASSERT here
    // could leave the test with the short limit still set for later ones.
    bool failed = statusIs("Search failed: arcfind did not finish within 1 s and was stopped");
    // Two seconds is past the shortened lookup limit of one, so a saved file shows that the
    // download does not use that limit.
    arcfind.sleepSeconds("2");
    view->downloadFile(str("dev/misc"), str("slow.lha"));
    bool saved = statusIs("Saved slow.lha to " + scratch + "/dl/slow.lha (13 bytes)");
    RiDir::ArcfindBridge::lookupTimeLimitMillis = lookupLimit;
    EXPECT_TRUE(failed && saved);
    EXPECT_EQ(lookupLimit, 30000);
}

// A download that hangs runs on a worker of its own: searches and details still answer, and
// the download still ends with its own outcome.
TEST_F(HostedAminet, ADownloadThatHangsHoldsNoSearchOrDetail) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    size_t runs = arcfind.runs().size();
    // Only the download sleeps, at a length no other run of the suite uses, so that the test
    // can end that sleep and let the download finish.
    arcfind.sleepOnlyIn("download");
    arcfind.sleepSeconds("297.5");
    view->downloadFile(str("dev/misc"), str("stuck.lha"));
    ASSERT_TRUE(pumpUntil([&] { return arcfind.runs().size() == runs + 1; }));
    view->runSearch(str("tools"));
    // EXPECT and not ASSERT, so that a failure here still reaches the pkill below and the long
    // sleep is not left running.
    EXPECT_TRUE(statusIs("Search: tools (50)"));
    view->showDetail(str("dev/misc"), str("tool1.lha"));
    EXPECT_TRUE(statusIs("dev/misc/tool1.lha"));
    // With -f the pattern is held against the full command line. The anchors and the literal dot
    // limit it to a process that is exactly "sleep 297.5", and not the shell that runs this
    // command.
    std::system("pkill -f '^sleep 297[.]5$'");
    arcfind.sleepOnlyIn("");
    arcfind.sleepSeconds("");
    // The file is checked and not the status line, because the search and the detail are newer
    // requests and the download's outcome no longer shows there.
    EXPECT_TRUE(pumpUntil([&] { return std::filesystem::exists(scratch + "/dl/stuck.lha"); }));
}

// Wrapping megabytes of text is slow, so the page lays out a bounded start of each long text and
// keeps the wrapped lines. The detail is applied directly, without a run of arcfind.
TEST_F(HostedAminet, ADetailPageLaysOutTheStartOfAHugeReadmeOnceAndNotOnEveryPaint) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    auto detail = make<RiDir::AminetFileDetail>();
    detail->name = str("big.lha");
    detail->path = str("docs/misc");
    // The text holds two-byte UTF-8 characters, so a cut at a fixed number of bytes could fall
    // inside one.
    std::string readme;
    while (readme.size() < 4300000) readme += "A line of a readme that goes on and on, \xC3\xA4 and more.\n";
    detail->readme = str(readme);
    detail->shortDescription = str(std::string(2900000, 'd'));
    view->applyDetailResult(detail);
    window->layout();
    window->paint();
    std::vector<Vx::Uix::WrappedTextView*> laidOut;
    // The address of each text's wrapped lines. The same address after the repaints means that the
    // lines were kept and not built again.
    std::vector<const void*> lines;
    for (const auto& child : *view->resultStack->getChildren())
        if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(child.get())) {
            laidOut.push_back(text);
            lines.push_back(text->cachedLines.get());
        }
    ASSERT_EQ(laidOut.size(), 3u);  // "Short", "Downloads" and the readme
    for (Vx::Uix::WrappedTextView* text : {laidOut[0], laidOut[2]}) {
        std::string shown = text->text->toStdString();
        // The bound covers the text itself; the label "Short: " and the three dots come on top of
        // it. The lower limit below leaves room for a cut moved back to the end of a character.
        EXPECT_LE(shown.size(), std::string("Short: ").size() + AminetView::maxLaidOutBytes + 3);
        EXPECT_GE(shown.size(), AminetView::maxLaidOutBytes - 3);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    }
    // Without its last three bytes, the dots, the shown text must match the readme byte for byte
    // from the start.
    EXPECT_EQ(laidOut[2]->text->toStdString(), readme.substr(0, laidOut[2]->text->byteLength() - 3) + "...");
    // Repaints and a layout at the same width keep the wrapped lines.
    for (int i = 0; i < 3; i++) {
        // A full repaint makes the window draw everything again, so each round would wrap the
        // texts anew if painting did that.
        window->requestFullRepaint();
        pumpOnce();
        window->layout();
        window->paint();
    }
    for (size_t i = 0; i < laidOut.size(); i++) EXPECT_EQ(laidOut[i]->cachedLines.get(), lines[i]) << i;
}

// The themed parts are compared with pens resolved from the application's colour roles. The status
// line keeps the plain pen numbers 1 and 0, which must not go through that mapping.
TEST_F(HostedAminet, TheThemeRestylesTheSearchRowsAndScrollBarsButNotTheStatusLine) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    EXPECT_EQ(view->statusLabel->textPen, 1);
    EXPECT_EQ(view->statusLabel->backgroundPen, 0);
    EXPECT_EQ(view->searchField->placeholderPen, RiDir::Pens::resolvePen(RiDir::AppPen::muted));
    EXPECT_EQ(view->rowList->namePen, RiDir::Pens::resolvePen(RiDir::AppPen::linkOrange));
    EXPECT_EQ(view->scroll->backgroundPen, RiDir::Pens::resolvePen(RiDir::AppPen::sidebarBg));
    window->layout();
    // A real row is checked besides the list, because the colours a user sees are those on the row
    // and its labels.
    auto* row = dynamic_cast<AminetRow*>(view->rowList->getChildren()->get(0).get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->hoverBackgroundPen, RiDir::Pens::resolvePen(RiDir::AppPen::selection));
    EXPECT_EQ(row->backgroundPen, RiDir::Pens::resolvePen(RiDir::AppPen::statusBg));
}

// The first part follows the keyboard focus through presses inside and outside the field. The
// second detaches the view and attaches it again: the mouse listener must go and come back, but
// the recent list must not be loaded twice.
TEST_F(HostedAminet, APressOutsideTheSearchFieldTakesItsFocusAndASecondAttachLoadsNothing) {
    openFromTheToolsMenu();
    ASSERT_TRUE(statusIs("Recent uploads (49)"));
    clickView(*view->searchField);
    ASSERT_EQ(window->getKeyboardFocus().get(), view->searchField.get());
    clickView(*view->searchField);  // a press inside keeps it
    EXPECT_EQ(window->getKeyboardFocus().get(), view->searchField.get());
    clickView(*view->statusLabel);
    EXPECT_NE(window->getKeyboardFocus().get(), view->searchField.get());

    size_t runs = arcfind.runs().size();
    // Fetched before the view is detached, so that it can be attached again to the same context.
    Ref<Vx::Uix::ViewContext> context = view->getViewContext();
    view->onDetach();
    EXPECT_FALSE(view->mouseListener);
    view->onAttach(context);
    // One pump gives a load, had one been queued, the chance to start before the runs are counted.
    pumpOnce();
    EXPECT_TRUE(view->mouseListener);
    EXPECT_EQ(arcfind.runs().size(), runs);
    EXPECT_EQ(status(), "Recent uploads (49)");
}

// --- Without a window. ---

class DetachedAminet : public ::testing::Test {
protected:
    // The view is made but never attached, so it loads no recent uploads and the tests can call
    // its rendering methods directly. The forced platform keeps path rules the same on every host.
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        RiDir::CommandPath::forcedPlatform = str("linux-x64");
        settings = make<RiDir::Settings>(String::empty());
        settings->aminetDownloadPath = str("RAM:");
        view = make<AminetView>(settings);
    }
    void TearDown() override { RiDir::CommandPath::forcedPlatform = nullptr; }

    // Builds a result page by hand, with files named f0.lha, f1.lha and so on, all in util/arc.
    // Size and description stay unset, which the row tests rely on.
    static Ref<RiDir::AminetSearchResult> page(int32_t number, int32_t totalPages, int32_t files) {
        auto result = make<RiDir::AminetSearchResult>();
        result->page = number;
        result->totalPages = totalPages;
        for (int32_t i = 0; i < files; i++) {
            auto file = make<RiDir::AminetFile>();
            file->name = str("f" + std::to_string(i) + ".lha");
            file->path = str("util/arc");
            result->files->add(file);
        }
        return result;
    }

    VxTest::ScratchFolder scratch;
    Ref<RiDir::Settings> settings;
    Ref<AminetView> view;
};

TEST_F(DetachedAminet, ThePagingFooterFollowsThePageNumbersAndAFullPage) {
    // With a page total, "Next >" shows while the page is below it: 2 of 5 has it, 3 of 3 has not.
    // A total of 0 means unknown, and then a full page of 50 offers it while 49 files do not. Page
    // 0 counts as page 1.
    struct Case {
        int32_t number, totalPages, files;
        std::vector<std::string> footer;
    } cases[] = {
        {1, 1, 50, {}},
        {1, 0, 50, {"----", "Page 1", "Next >"}},
        {1, 0, 49, {}},
        {3, 3, 10, {"----", "< Prev", "Page 3 of 3"}},
        {2, 5, 50, {"----", "< Prev", "Page 2 of 5", "Next >"}},
        {0, 0, 50, {"----", "Page 1", "Next >"}},
    };
    // The footer belongs to a search, so a query has to be set before the cases run.
    view->lastQuery = str("x");
    for (const Case& c : cases) {
        view->renderList(page(c.number, c.totalPages, c.files), str("Search: x"));
        EXPECT_EQ(texts(*view->pagingBar), c.footer) << c.number << " " << c.totalPages << " " << c.files;
        EXPECT_EQ(view->statusLabel->text->toStdString(), "Search: x (" + std::to_string(c.files) + ")");
    }
    // Page 2 of 5 would have both links, but without a query the footer stays empty.
    view->lastQuery = String::empty();
    view->renderList(page(2, 5, 50), str("Recent uploads"));
    EXPECT_EQ(view->pagingBar->getChildren()->getSize(), 0);
    // The last child is always the paging bar, whichever page shows.
    view->renderError(str("bad"));
    EXPECT_EQ(view->getChildren()->get(view->getChildren()->getSize() - 1).get(), view->pagingBar.get());
    EXPECT_EQ(view->getChildren()->get(2).get(), view->scroll.get());
    // The error page has already left list mode. Leaving it again must not add the scroller a
    // second time, so the four children stay four.
    view->useListMode(false);
    EXPECT_EQ(view->getChildren()->getSize(), 4);
}

TEST_F(DetachedAminet, AnEmptyDetailShowsItsLinksAndTheDownloadCountOnly) {
    auto detail = make<RiDir::AminetFileDetail>();
    // Fields that are not set leave no line on the page, but the download count is a number and
    // shows even as 0.
    view->renderDetail(detail);
    EXPECT_EQ(texts(*view->resultStack), (std::vector<std::string>{"< Back to results", "Download ", "----", "Downloads: 0"}));
    // The status joins path, slash and name; with both empty just the slash is left.
    EXPECT_EQ(view->statusLabel->text->toStdString(), "/");
}

// Drives a single row by hand through what the list does with it while scrolling: bind it, bind it
// to another file, and pass its clicks on to the view.
TEST_F(DetachedAminet, RowsShowTheirFileAndClickThroughToTheView) {
    view->lastQuery = str("x");
    Ref<RiDir::AminetSearchResult> result = page(1, 1, 3);
    result->files->get(2)->size = str("120K");
    result->files->get(2)->description = str("  two\n  lines\twith   gaps \r\n");
    view->renderList(result, str("Search: x"));
    Ref<RiDir::AminetRowList> list = view->rowList;
    auto row = Vx::Ref<AminetRow>(static_cast<AminetRow*>(list->createRow().get()));
    list->onNameClicked(*row);  // never bound: nothing happens
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Search: x (3)");
    list->bindRow(row, 2);
    EXPECT_EQ(row->nameLabel->text->toStdString(), "f2.lha");
    EXPECT_EQ(row->pathLabel->text->toStdString(), "util/arc  120K");
    EXPECT_EQ(row->descLabel->text->toStdString(), "two lines with gaps");
    list->bindRow(row, 7);  // past the files: the row keeps its texts
    EXPECT_EQ(row->nameLabel->text->toStdString(), "f2.lha");
    // A click on the name starts the download, a click on the description opens the detail page.
    // The status names the request at once, so no pumping is needed.
    list->onNameClicked(*row);
    // The folder "RAM:" already ends in a colon, so the file name follows it without a slash.
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Downloading f2.lha to RAM:f2.lha...");
    list->onDescClicked(*row);
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Loading util/arc/f2.lha...");
    // Rows are used again for other files. File 0 has no size or description, so the texts of file
    // 2 have to be cleared and not left standing.
    list->bindRow(row, 0);
    EXPECT_EQ(row->pathLabel->text->toStdString(), "util/arc");
    EXPECT_EQ(row->descLabel->text->toStdString(), "");
    EXPECT_EQ(RiDir::AminetRowList::oneLine(nullptr)->toStdString(), "");
    // Without an owner the click has nowhere to go, and the status keeps its old text.
    list->owner = nullptr;
    list->onDescClicked(*row);
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Loading util/arc/f2.lha...");
    // The list accepts its own kind of row; another view raises an exception.
    EXPECT_THROW(list->bindRow(make<Vx::Uix::Label>(str("x")), 0), Vx::Raised<Vx::Lang::Exception>);
}

// A description of megabytes shows as one visual line: its start, blanks folded, cut at a
// character's end, and "..." for the rest.
TEST_F(DetachedAminet, ARowShowsTheStartOfAHugeDescriptionOnOneLine) {
    const size_t bound = RiDir::AminetRowList::maxRowTextBytes;
    std::string huge;
    while (huge.size() < 2900000) huge += "Words\n\tof a \xC3\xA4 description ";
    // The bound counts bytes after the blanks are folded. In "ab    cd" with 4, "ab c" fits and
    // the d left over brings the dots. The two-byte character does not fit after "ab" with 3 but
    // does after "ab " with 5. Blanks left over at the end bring no dots.
    struct Case {
        std::string text;
        size_t bound;
        std::string shown;
    } cases[] = {
        {"  a  b ", 3, "a b"},
        {"abcd", 3, "abc..."},
        {"ab\xC3\xA4", 3, "ab..."},
        {"ab \xC3\xA4", 5, "ab \xC3\xA4"},
        {"ab    cd", 4, "ab c..."},
        {"ab      ", 2, "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RiDir::AminetRowList::oneLine(str(c.text), c.bound)->toStdString(), c.shown) << c.text;

    view->lastQuery = str("x");
    Ref<RiDir::AminetSearchResult> result = page(1, 1, 1);
    result->files->get(0)->description = str(huge);
    view->renderList(result, str("Search: x"));
    auto row = Vx::Ref<AminetRow>(static_cast<AminetRow*>(view->rowList->createRow().get()));
    view->rowList->bindRow(row, 0);
    std::string shown = row->descLabel->text->toStdString();
    // The three dots come on top of the bound. The lower limit allows for a cut that falls a few
    // bytes early, at the end of a character or at a blank.
    EXPECT_LE(shown.size(), bound + 3);
    EXPECT_GE(shown.size(), bound - 8);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    std::string whole = RiDir::AminetRowList::oneLine(str(huge))->toStdString();
    // With its dots taken off, the shown text must be the start of what oneLine gives when no
    // bound is passed.
    EXPECT_EQ(whole.substr(0, shown.size() - 3), shown.substr(0, shown.size() - 3));
}

// The name becomes part of a path, so names that are empty, stand for a folder, or contain a slash
// or colon are refused. The status shows the refused name.
TEST_F(DetachedAminet, ADownloadNameThatWouldLeaveTheFolderStartsNothing) {
    for (const char* name : {"", ".", "..", "a/b.lha", "RAM:x", "../../etc/x"}) {
        int32_t gen = view->getRequestGen();
        view->downloadFile(str("util/arc"), str(name));
        EXPECT_EQ(view->statusLabel->text->toStdString(), std::string("Download failed: ") + name);
        // An unchanged generation shows that no request was begun, so an earlier one still under
        // way would keep its right to be shown.
        EXPECT_EQ(view->getRequestGen(), gen);
    }
    // A folder that does not end in a colon is joined to the name with a slash, unlike "RAM:"
    // above.
    settings->aminetDownloadPath = str("/home/u/Downloads");
    view->downloadFile(str("util/arc"), str("foo.lha"));
    EXPECT_EQ(view->statusLabel->text->toStdString(), "Downloading foo.lha to /home/u/Downloads/foo.lha...");
}

TEST_F(DetachedAminet, ThePageArgumentIsADecimalNumberOrOne) {
    // Just digits count: a sign, a blank or a letter gives page 1. So does 0, which lies before
    // the first page, and 99999999999, which is beyond the 32-bit maximum of 2147483647. Leading
    // zeros do no harm: "007" is 7.
    struct Case {
        const char* text;
        int32_t page;
    } cases[] = {{"12", 12}, {"007", 7}, {"0", 1}, {"-3", 1}, {"2a", 1}, {" 2", 1}, {"", 1}, {"99999999999", 1}};
    for (const Case& c : cases) EXPECT_EQ(AminetView::parsePageArg(str(c.text)), c.page) << c.text;
    EXPECT_EQ(AminetView::parsePageArg(nullptr), 1);
}

}  // namespace ViewTest
