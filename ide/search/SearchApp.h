// RiDir::SearchApp: the "Search" side bar: a query field, a "Search" button, a status row
// while a search runs, and the list of what was found (a file row, then one row per matching
// line, under a one-line summary).
//
// The walk over the workspace runs on the search worker (IdeTasks::SEARCH) and collects its
// rows in a SearchWalkResult of its own; progress and the result come back through the task
// scheduler's main-thread queue, and only the main thread writes the app's fields. Every search
// takes a new generation number: a walk stops at its next folder entry once a newer search has
// started, and progress or results of an older generation are dropped.
//
// Files are decoded as the editor decodes them (TextFileFormat: UTF-8 or ISO-8859-1, CR LF and
// lone CR line ends, NUL bytes as a symbol), so a hit opens at the line and column the editor
// shows. The summary stands above the rows and says how many files were skipped and why.
//
// The walk stays inside the workspace: a symbolic link is followed only when what it names lies
// inside the workspace's real folder, and no folder is walked twice, so links into a loop or
// out of the workspace are never followed.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/collections/HashSet.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "ide/search/SearchWalkResult.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {
class HStack;
class Label;
class Panel;
class Spinner;
class TextField;
class ViewContext;
class Window;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class SearchRowList;

class SearchApp : public App {
    VX_OBJECT(SearchApp, "RiDir.SearchApp", App)
public:
    using Ints = SearchWalkResult::Ints;
    using Texts = SearchWalkResult::Texts;
    using PathAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&)>;
    using HitAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&, int32_t, int32_t, int32_t)>;

    static constexpr int32_t ROW_FILE = 0;
    static constexpr int32_t ROW_HIT = 1;
    static constexpr int32_t ROW_PLAIN = 2;

    static constexpr int64_t maxFileBytes = 262144;
    // The file names the walk reads, by suffix (any case), and files named "makefile".
    static constexpr const char* searchableSuffixes[] = {".vxl", ".c",   ".h",   ".js",  ".json", ".yml",
                                                         ".yaml", ".xml", ".md",  ".txt", ".vxs",  ".sh",
                                                         ".cfg", ".ini",  ".asm", ".s",   ".makefile"};
    static constexpr const char* searchableName = "makefile";
    static constexpr int32_t maxHits = 400;
    static constexpr int32_t maxHitsPerFile = 20;
    // Progress is reported after every this many files read.
    static constexpr int32_t progressEvery = 25;
    // Longer trimmed lines are shown cut to this many characters and "...".
    static constexpr int32_t maxShownLine = 120;

    SearchApp();

    // Makes the views once and shows the hint row.
    void build();
    void setRoot(const Vx::Ref<Vx::Lang::String>& path);
    const Vx::Ref<Vx::Lang::String>& getRoot() const noexcept { return root; }
    // Starts a search for the query field's text (as typed).
    void runSearch();
    void showPlain(const Vx::Ref<Vx::Lang::String>& text);
    void clearRows();
    void setStatus(const Vx::Ref<Vx::Lang::String>& text, bool busy);
    void relayout();
    Vx::Ref<Vx::Uix::ViewContext> getViewContextSafe() const;
    // Shows the rows of a finished walk unless a newer search has started.
    void applyResults(int32_t generation, const Vx::Ref<SearchWalkResult>& walk);
    // Opens what row `index` points to.
    void activateRow(int32_t index);

    // The walk, on the search worker. `patterns` is the settings' exclusion text as it was
    // when the search started.
    Vx::Ref<SearchWalkResult> walkInto(const Vx::Ref<Vx::Lang::String>& walkRoot, const Vx::Ref<Vx::Lang::String>& query,
                                       int32_t generation, const Vx::Ref<Vx::Lang::String>& patterns);
    // The trimmed, non-empty pieces of a comma-separated pattern text.
    static Vx::Ref<Texts> loadExcludes(const Vx::Ref<Vx::Lang::String>& patterns);
    static bool isExcluded(const Texts& patterns, const Vx::Ref<Vx::Lang::String>& name);
    static bool isSearchableFile(const Vx::Ref<Vx::Lang::String>& name);
    // The counted summary of a walk, saying how many files were skipped and why: not of a
    // searched type, too large, unreadable.
    static Vx::Ref<Vx::Lang::String> summaryFor(int32_t hits, int32_t files, int32_t searched,
                                               const Vx::Ref<Vx::Lang::String>& query, int32_t otherType = 0,
                                               int32_t tooLarge = 0, int32_t unreadable = 0);
    int32_t currentGeneration() const noexcept { return searchGen.load(std::memory_order_acquire); }

    Vx::Ref<Vx::Lang::String> root;
    PathAction onOpenFile;
    Vx::Uix::Window* window = nullptr;
    HitAction onOpenHit;
    Vx::Ref<SearchRowList> resultList;
    Vx::Ref<Vx::Uix::TextField> queryField;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<Vx::Uix::Spinner> statusSpinner;
    Vx::Ref<Vx::Uix::HStack> statusRow;
    Vx::Ref<Vx::Uix::Panel> statusPanel;
    // The summary of the last walk, above the rows, wrapped to the side bar's width so that
    // all of it shows; hidden while there is none.
    Vx::Ref<Vx::Uix::WrappedTextView> summaryView;
    int32_t queryLength = 0;
    Vx::Ref<Ints> rowKinds;
    Vx::Ref<Texts> rowTexts;
    Vx::Ref<Texts> rowPaths;
    Vx::Ref<Ints> rowLines;
    Vx::Ref<Ints> rowColumns;
    Vx::Ref<Vx::Lang::String> summary;
    // Written on the main thread, read by the walk on the worker.
    std::atomic<int32_t> searchGen{0};
    int32_t filesSearched = 0;
    uint8_t bgPen = 0;
    uint8_t textPen = 1;
    uint8_t brightPen = 1;
    uint8_t pathPen = 1;
    uint8_t mutedPen = 1;
    uint8_t selectionPen = 1;
    uint8_t fieldPen = 1;
    uint8_t borderPen = 1;
    Vx::Ref<Vx::Uix::Font> rowFont;
    Vx::Ref<Texts> excludes;

private:
    struct Walk;
    void searchDir(Walk& walk, const Vx::Ref<Vx::Lang::String>& dir, const Vx::Ref<Vx::Lang::String>& realDir);
    void searchFile(Walk& walk, const Vx::Ref<Vx::Lang::String>& path);
    void appendRow(int32_t kind, const Vx::Ref<Vx::Lang::String>& text, const Vx::Ref<Vx::Lang::String>& path,
                   int32_t line, int32_t column);
};

}  // namespace RiDir
