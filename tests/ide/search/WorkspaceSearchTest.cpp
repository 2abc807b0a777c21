// The workspace search: its name rules and summaries as tables, the caps of one walk over a
// scratch workspace, links that loop or lead out of the workspace, generations (a newer search
// drops an older one), progress, and what the result rows do when bound and clicked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/search/SearchApp.h"
#include "ide/search/SearchRow.h"
#include "ide/search/SearchRowList.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/controls/Spinner.h"

namespace SearchTest {
namespace {

using RiDir::SearchApp;
using RiDir::SearchWalkResult;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Rows = std::vector<std::string>;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

TEST(SearchNames, ExclusionPatterns) {
    auto patterns = SearchApp::loadExcludes(str(" .git , build,,*.o, o ,*,"));
    ASSERT_EQ(patterns->getSize(), 5);
    EXPECT_EQ(patterns->get(0)->toStdString(), ".git");
    struct Case {
        const char* name;
        bool excluded;
    } cases[] = {
        {"x.o", true},   {"x.obj", false}, {"o", true},     {"build", true}, {"Build", false},
        {".git", true},  {"a.c", false},   {"", true},      {"builds", false},
    };
    for (auto& c : cases) EXPECT_EQ(SearchApp::isExcluded(*patterns, str(c.name)), c.excluded) << c.name;
    // "*" alone excludes nothing; no patterns exclude nothing but the empty name.
    auto star = SearchApp::loadExcludes(str("*"));
    EXPECT_FALSE(SearchApp::isExcluded(*star, str("anything")));
    EXPECT_EQ(SearchApp::loadExcludes(nullptr)->getSize(), 0);
    EXPECT_EQ(SearchApp::loadExcludes(str(" , ,"))->getSize(), 0);
}

TEST(SearchNames, SearchableFiles) {
    struct Case {
        const char* name;
        bool searchable;
    } cases[] = {
        {"a.c", true},         {"A.C", true},      {"NOTES.TXT", true},     {"Makefile", true},
        {"makefile", true},    {"MAKEFILE", true}, {"Makefile.old", false}, {"gnu.makefile", true},
        {"x.bin", false},      {"", false},        {"c", false},            {"config.yaml", true},
        {"start.S", true},     {"x.cc", false},    {"data.json", true},     {"readme", false},
        {".a.c.dovra-save-Ab12Cd", false},
    };
    for (auto& c : cases) EXPECT_EQ(SearchApp::isSearchableFile(str(c.name)), c.searchable) << c.name;
}

TEST(SearchNames, Summaries) {
    struct Case {
        int hits, files, searched;
        const char* query;
        const char* text;
    } cases[] = {
        {1, 1, 57, "x", "1 match in 1 file (57 searched)"},
        {2, 1, 3, "x", "2 matches in 1 file (3 searched)"},
        {2, 2, 3, "x", "2 matches in 2 files (3 searched)"},
        {0, 0, 0, "say \"hi\"", "No matches for \"say \"hi\"\" (0 files searched)."},
        {0, 0, 12, "Foo", "No matches for \"Foo\" (12 files searched)."},
        {400, 21, 30, "x", "400 matches in 21 files (30 searched), stopped at 400"},
    };
    for (auto& c : cases)
        EXPECT_EQ(SearchApp::summaryFor(c.hits, c.files, c.searched, str(c.query))->toStdString(), c.text);
    // Files that were not looked into are named, also when nothing matched: those of a type
    // the search does not read, too large or unreadable.
    struct Skipped {
        int hits, otherType, tooLarge, unreadable;
        const char* text;
    } skipped[] = {
        {0, 0, 1, 0, "No matches for \"x\" (4 files searched). 1 file not searched: 1 larger than 256 KiB."},
        {2, 0, 1, 2, "2 matches in 1 file (4 searched); 3 files not searched: 1 larger than 256 KiB, 2 unreadable."},
        {3, 952, 1, 0, "3 matches in 1 file (4 searched); 953 files not searched: 952 of other types, 1 larger than 256 KiB."},
        {0, 1, 0, 0, "No matches for \"x\" (4 files searched). 1 file not searched: 1 of another type."},
        {1, 2, 1, 1, "1 match in 1 file (4 searched); 4 files not searched: 2 of other types, 1 larger than 256 KiB, 1 unreadable."},
    };
    for (auto& c : skipped)
        EXPECT_EQ(SearchApp::summaryFor(c.hits, c.hits ? 1 : 0, 4, str("x"), c.otherType, c.tooLarge, c.unreadable)
                      ->toStdString(),
                  c.text);
}

class WorkspaceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        ws = folder->path() + "/ws";
        Vx::IO::File::createDirectories(str(ws));
        app = make<SearchApp>();
        app->build();
        app->setRoot(str(ws));
    }
    void TearDown() override {
        Vx::Threading::TaskScheduler::handleMainTasks();
        RiDir::Settings::current = nullptr;
        app = nullptr;
        folder.reset();
    }
    void write(const std::string& relative, const std::string& text) {
        const std::string full = ws + "/" + relative;
        Vx::IO::File::createDirectories(str(full.substr(0, full.rfind('/'))));
        std::ofstream(full, std::ios::binary) << text;
    }
    void link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(symlink(target.c_str(), (ws + "/" + relative).c_str()), 0) << relative;
    }
    Ref<SearchWalkResult> walk(const std::string& query, const char* patterns = nullptr) {
        return app->walkInto(str(ws), str(query), app->currentGeneration(), patterns ? str(patterns) : nullptr);
    }
    static Rows rows(const Ref<SearchWalkResult>& result) {
        Rows out;
        for (int32_t i = 0; i < result->rowTexts->getSize(); i++) out.push_back(result->rowTexts->get(i)->toStdString());
        return out;
    }
    static int countKind(const Ref<SearchWalkResult>& result, int32_t kind) {
        int n = 0;
        for (int32_t i = 0; i < result->rowKinds->getSize(); i++) n += result->rowKinds->get(i) == kind;
        return n;
    }
    // Runs the main-thread queue until the app shows a finished walk.
    bool settle() {
        return VxTest::waitUntil([this] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return !app->statusPanel->visible;
        });
    }
    std::optional<VxTest::ScratchFolder> folder;
    std::string ws;
    Ref<SearchApp> app;
};

TEST_F(WorkspaceSearch, RowsOfOneWalk) {
    write("a.c", "Foo here\nno\n   indented foo and Foo  \n");
    write("sub/a.c", "foo\n");
    write("sub/skip.bin", "Foo\n");
    write("sub/o/x.c", "Foo\n");
    write("sub/x.o", "Foo\n");
    auto result = walk("Foo", "o,*.o");
    std::vector<std::string> expected = {"a.c", "    1: Foo here", "    3: indented foo and Foo"};
    EXPECT_EQ(rows(result), expected);
    EXPECT_EQ(result->rowLines->get(1), 0);
    EXPECT_EQ(result->rowColumns->get(2), 20);  // the first occurrence, in the untrimmed line
    EXPECT_EQ(result->rowPaths->get(0)->toStdString(), ws + "/a.c");
    EXPECT_EQ(result->filesSearched, 2);  // a.c and sub/a.c; the rest is filtered by name
    // skip.bin is of no searched type and says so; what the patterns exclude is not counted.
    EXPECT_EQ(result->filesOtherType, 1);
    EXPECT_EQ(result->summary->toStdString(),
              "2 matches in 1 file (2 searched); 1 file not searched: 1 of another type.");

    // The walk goes in the order the file system lists a folder, so either file may come first.
    auto lower = walk("foo", "o,*.o");
    const Rows topFirst{"a.c", "    3: indented foo and Foo", "sub/a.c", "    1: foo"};
    const Rows subFirst{"sub/a.c", "    1: foo", "a.c", "    3: indented foo and Foo"};
    EXPECT_TRUE(rows(lower) == topFirst || rows(lower) == subFirst) << ::testing::PrintToString(rows(lower));
    // A query of one space is used as typed.
    EXPECT_EQ(countKind(walk(" ", "o,*.o"), SearchApp::ROW_HIT), 2);
}

// Files read as the editor reads them: a NUL byte hides no later hit, a lone CR ends a line,
// ISO-8859-1 text matches what the editor shows, and columns are the editor's. Files that
// cannot be looked into are counted apart.
TEST_F(WorkspaceSearch, FilesAreReadAsTheEditorShowsThem) {
    using namespace std::string_literals;
    write("nul.txt", "a\0b needle\nsecond needle\n"s);
    write("cr.txt", "one\rtwo needle\rthree\r");
    write("latin.txt", "caf\xe9 needle, caf\xe9\n");
    write("both.txt", "needle\0\xE2\x90\x80\n"s);  // NUL bytes beside their symbol: the editor refuses it
    write("big.txt", std::string(SearchApp::maxFileBytes, 'x') + "needle\n");
    auto result = walk("needle");
    struct Hit {
        std::string file;
        int32_t line, column;
    };
    std::vector<Hit> hits;
    for (int32_t i = 0; i < result->rowKinds->getSize(); i++)
        if (result->rowKinds->get(i) == SearchApp::ROW_HIT)
            hits.push_back({result->rowPaths->get(i)->toStdString().substr(ws.size() + 1), result->rowLines->get(i),
                            result->rowColumns->get(i)});
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    std::vector<std::string> got;
    for (const Hit& h : hits) got.push_back(h.file + " " + std::to_string(h.line) + ":" + std::to_string(h.column));
    EXPECT_EQ(got, (Rows{"cr.txt 1:4", "latin.txt 0:5", "nul.txt 0:4", "nul.txt 1:7"}));
    EXPECT_EQ(result->summary->toStdString(),
              "4 matches in 3 files (3 searched); 2 files not searched: 1 larger than 256 KiB, 1 unreadable.");
    // A phrase beyond ASCII is found in the text the editor shows.
    EXPECT_EQ(rows(walk("caf\xC3\xA9")), (Rows{"latin.txt", "    1: caf\xC3\xA9 needle, caf\xC3\xA9"}));
    EXPECT_EQ(walk("absent")->summary->toStdString(),
              "No matches for \"absent\" (4 files searched). 1 file not searched: 1 larger than 256 KiB.");
}

TEST_F(WorkspaceSearch, CapsOfFilesLinesAndHits) {
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += "hit " + std::to_string(i) + "\n";
    write("many.txt", thirty);
    auto many = walk("hit");
    EXPECT_EQ(countKind(many, SearchApp::ROW_FILE), 1);
    EXPECT_EQ(countKind(many, SearchApp::ROW_HIT), 20);

    // The size limit: 262144 bytes are read, one more is neither read nor counted.
    std::string body(SearchApp::maxFileBytes - 5, 'x');
    write("big/at.txt", body + "\nhit\n");
    write("big/over.txt", body + "\nhit\n\n");
    Vx::IO::File::deleteFile(str(ws + "/many.txt"));
    auto sized = walk("hit");
    EXPECT_EQ(rows(sized), (Rows{"big/at.txt", "    2: hit"}));
    EXPECT_EQ(sized->filesSearched, 1);

    // Trimmed lines of 120 characters show whole, of 121 cut with "...".
    Vx::IO::File(str(ws + "/big")).deleteRecursive();
    write("long.md", "  " + std::string(117, 'a') + "Q\n" + std::string(120, 'b') + "Q\n");
    auto cut = walk("Q");
    ASSERT_EQ(cut->rowTexts->getSize(), 3);
    EXPECT_EQ(cut->rowTexts->get(1)->toStdString(), "    1: " + std::string(117, 'a') + "Q");
    EXPECT_EQ(cut->rowTexts->get(2)->toStdString(), "    2: " + std::string(120, 'b') + "...");
}

TEST_F(WorkspaceSearch, TheWalkStopsAtTheFourHundredthHitInTheMiddleOfAFile) {
    std::string nineteen;
    for (int i = 0; i < 19; i++) nineteen += "hit\n";
    for (int f = 0; f < 22; f++) write("d" + std::to_string(f) + "/f.txt", nineteen);
    auto result = walk("hit");
    EXPECT_EQ(countKind(result, SearchApp::ROW_HIT), SearchApp::maxHits);
    EXPECT_EQ(countKind(result, SearchApp::ROW_FILE), 22);  // 21 whole files and one hit of the last
    EXPECT_EQ(result->summary->toStdString(), "400 matches in 22 files (22 searched), stopped at 400");
}

// Links are followed only to what lies inside the workspace, and no folder is walked twice.
TEST_F(WorkspaceSearch, LinksNeverLoopAndNeverLeaveTheWorkspace) {
    const std::string outside = folder->path() + "/outside";
    Vx::IO::File::createDirectories(str(outside));
    Vx::IO::writeToFile(str("needle outside\n"), str(outside + "/secret.txt"));
    write("src/main.c", "needle inside\n");
    write("docs/guide.md", "needle in docs\n");
    link("..", "src/up");                         // a loop back to the workspace
    link(ws + "/src", "src/self");               // a loop onto its own folder
    link(outside, "escape");                      // a folder outside
    link(outside + "/secret.txt", "secret.txt");  // a file outside
    link("docs", "docs-again");                   // a second way into a folder inside
    link("src/main.c", "main-link.c");            // a file inside, by a second name
    link(ws + "/missing", "dangling.c");          // leads nowhere
    auto result = walk("needle");
    int docsRows = 0, srcRows = 0;
    for (auto& row : rows(result)) {
        EXPECT_EQ(row.find("outside"), std::string::npos) << row;
        docsRows += row == "docs/guide.md" || row == "docs-again/guide.md";
        srcRows += row == "src/main.c" || row == "main-link.c";
    }
    EXPECT_EQ(docsRows, 1);
    EXPECT_EQ(srcRows, 2);  // src/main.c and main-link.c
    EXPECT_EQ(countKind(result, SearchApp::ROW_HIT), 3);
}

TEST_F(WorkspaceSearch, AnOlderGenerationReadsNothingAndIsNotShown) {
    write("a.txt", "first\nsecond\n");
    const int32_t stale = app->currentGeneration();
    app->searchGen++;
    auto old = app->walkInto(str(ws), str("first"), stale, nullptr);
    EXPECT_EQ(old->filesSearched, 0);
    EXPECT_EQ(old->rowKinds->getSize(), 0);

    // Two searches started back to back: only the second one's rows are shown.
    app->queryField->setText(str("first"));
    app->runSearch();
    app->queryField->setText(str("second"));
    app->runSearch();
    ASSERT_TRUE(settle());
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ((Rows{app->summaryView->text->toStdString(), app->rowTexts->get(1)->toStdString()}),
              (Rows{"1 match in 1 file (1 searched)", "    2: second"}));
    // A late result of the first search changes nothing.
    auto late = app->walkInto(str(ws), str("first"), app->currentGeneration(), nullptr);
    app->applyResults(app->currentGeneration() - 1, late);
    EXPECT_EQ(app->rowTexts->get(1)->toStdString(), "    2: second");
}

TEST_F(WorkspaceSearch, StartsWithoutAPhraseOrAWorkspaceShowOneRowAndCancelTheWalk) {
    struct Case {
        const char* query;
        bool workspace;
        const char* row;
    } cases[] = {{"", true, "Type a phrase and press Search."}, {"x", false, "No workspace open."}};
    write("a.txt", "x\n");
    for (auto& c : cases) {
        // Started while another search runs: that one's busy state ends with it.
        app->setRoot(str(ws));
        app->queryField->setText(str("x"));
        app->runSearch();
        ASSERT_TRUE(app->statusPanel->visible);
        app->setRoot(c.workspace ? str(ws) : nullptr);
        app->queryField->setText(str(c.query));
        const int32_t before = app->currentGeneration();
        app->runSearch();
        EXPECT_EQ(app->currentGeneration(), before + 1);
        ASSERT_EQ(app->rowTexts->getSize(), 1);
        EXPECT_EQ(app->rowTexts->get(0)->toStdString(), c.row);
        EXPECT_EQ(app->rowKinds->get(0), SearchApp::ROW_PLAIN);
        EXPECT_FALSE(app->statusPanel->visible);
        EXPECT_FALSE(app->statusSpinner->spinning);
        EXPECT_FALSE(app->summaryView->visible);
    }
    // The cancelled walks' results, when they come, are dropped and change nothing.
    ASSERT_TRUE(settle());
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(app->rowTexts->get(0)->toStdString(), "No workspace open.");
    EXPECT_FALSE(app->statusPanel->visible);
}

TEST_F(WorkspaceSearch, ProgressIsShownEveryTwentyFiveFiles) {
    for (int f = 0; f < 60; f++) write("f" + std::to_string(f) + ".txt", "x\n");
    app->setStatus(str("Searching..."), true);
    app->walkInto(str(ws), str("nothing"), app->currentGeneration(), nullptr);
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(app->statusLabel->text->toStdString(), "Searching... 50 files");
    EXPECT_TRUE(app->statusPanel->visible);
}

TEST_F(WorkspaceSearch, RowsBindByKindAndOpenWhatTheyShow) {
    write("a.c", "x\n  y x\n");
    std::vector<std::string> opened;
    app->onOpenFile = [&](const Ref<String>& path) {
        opened.push_back("file " + path->toStdString().substr(ws.size()));
        return true;
    };
    app->onOpenHit = [&](const Ref<String>& path, int32_t line, int32_t column, int32_t length) {
        opened.push_back("hit " + path->toStdString().substr(ws.size()) + " " + std::to_string(line) + ":" +
                         std::to_string(column) + "+" + std::to_string(length));
        return true;
    };
    app->queryField->setText(str("x"));
    app->runSearch();
    ASSERT_TRUE(settle());
    ASSERT_EQ(app->rowKinds->getSize(), 3);  // file, two hits
    app->showPlain(str("a note"));

    auto list = app->resultList;
    list->hitPen = 11;
    list->filePen = 12;
    list->plainPen = 13;
    auto view = list->createRow();
    auto& row = static_cast<RiDir::SearchRow&>(*view);
    struct Bind {
        int32_t index;
        uint8_t pen;
        bool hover;
        const char* opens;
    } binds[] = {{2, 11, true, "hit /a.c 1:4+1"}, {3, 13, false, nullptr}, {0, 12, true, "file /a.c"}};
    for (auto& b : binds) {
        list->bindRow(view, b.index);
        EXPECT_EQ(row.boundIndex, b.index);
        EXPECT_EQ(row.label->textPen, b.pen);
        EXPECT_EQ(row.label->hoverEnabled, b.hover);
        opened.clear();
        row.label->onClick(row.label);
        EXPECT_EQ(opened, b.opens ? std::vector<std::string>{b.opens} : std::vector<std::string>{});
    }
    // Outside the rows a bind changes nothing; a row never bound opens nothing.
    list->bindRow(view, 99);
    EXPECT_EQ(row.boundIndex, 0);
    auto fresh = list->createRow();
    opened.clear();
    static_cast<RiDir::SearchRow&>(*fresh).label->onClick(fresh);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace SearchTest
