/*
 * Searches the files of a workspace for a phrase and shows the hits as rows in a side bar. build
 * has to run first, since runSearch returns at once without its views. A start clears the rows,
 * raises searchGen and queues walkInto, which goes through searchDir and searchFile with one Walk
 * as their shared state. Rows are kept in five parallel lists, which the worker fills in a result
 * of its own and applyResults swaps into the app. activateRow then reads them by index to open a
 * file or a hit.
 */
#include "ide/search/SearchApp.h"

#include <cstring>
#include <string>
#include <string_view>

#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/FolderEntry.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/AppPlacement.h"
#include "ide/apps/IdeTasks.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/search/SearchRowList.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ViewContext.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;
using Vx::Threading::TaskScheduler;
using Vx::Threading::TaskThreadType;

namespace {

Ref<String> decimal(int32_t value) { return String::fromUtf8(std::to_string(value)); }

Ref<String> hintText() { return VX_STR("Type a phrase and press Search."); }

}  // namespace

// The state of one walk, on the search worker only.
struct SearchApp::Walk {
    Ref<String> root;
    // The canonical form of root. Link targets are canonical too, so they are compared with this
    // one and not with root.
    Ref<String> realRoot;
    Ref<String> query;
    int32_t generation = 0;
    Ref<SearchWalkResult> result;
    int32_t hits = 0;
    // Counts the files with at least one hit; the files read are counted in the result.
    int32_t files = 0;
    // The resolved folders already walked, so that no link leads into a folder twice.
    Vx::Collections::HashSet<Ref<String>> visited;

    // Ends the walk for either of two reasons: the hit limit is reached, or the app has moved on
    // to another generation. The generation is an atomic, so the worker may read it while the main
    // thread raises it.
    bool stopped(const SearchApp& app) const { return hits >= maxHits || generation != app.currentGeneration(); }
};

SearchApp::SearchApp()
    : root(String::empty()), rowKinds(make<Ints>()), rowTexts(make<Texts>()), rowPaths(make<Texts>()),
      rowLines(make<Ints>()), rowColumns(make<Ints>()), summary(String::empty()), excludes(make<Texts>()) {
    title = VX_STR("Search");
    placement = AppPlacement::LEFT_SIDEBAR;
}

// The pens and rowFont have to be set before this call: the views take their values here, and a
// later call returns at the first test.
void SearchApp::build() {
    VX_FRAME();
    if (resultList) return;
    // Makes a new object for each use, so the four borders of the field do not share one.
    auto frame = [this] { return make<Vx::Uix::BorderPens>(borderPen, borderPen, borderPen, borderPen); };
    queryField = make<Vx::Uix::TextField>();
    queryField->placeholder = VX_STR("Find in workspace...");
    queryField->textPen = textPen;
    queryField->backgroundPen = fieldPen;
    queryField->focusedBackgroundPen = fieldPen;
    queryField->borderPens = frame();
    queryField->focusedBorderPens = frame();
    queryField->innerBorderPens = frame();
    queryField->focusedInnerBorderPens = frame();
    queryField->cursorPen = Pens::resolvePen(AppPen::accent);
    queryField->cursorTextPen = Pens::resolvePen(AppPen::textBright);
    queryField->setPadding(4.0, 8.0);
    queryField->growX = 1;
    queryField->growY = 0;
    // The app owns its views, so their callbacks hold it by a plain back link.
    SearchApp* self = this;
    queryField->onSubmit = [self](const Ref<String>&) {
        self->runSearch();
        return true;
    };
    auto button = make<Vx::Uix::Button>(VX_STR("Search"), [self](const Ref<Vx::Uix::View>&) {
        self->runSearch();
        return true;
    });
    button->backgroundPen = fieldPen;
    button->pressedBackgroundPen = fieldPen;
    button->textPen = textPen;
    button->drawBorder = false;
    button->setPadding(8.0, 3.0);
    button->growX = 0;
    button->growY = 0;
    auto topBar = make<Vx::Uix::HStack>(4.0);
    topBar->setPadding(3.0);
    topBar->growX = 1;
    topBar->growY = 0;
    topBar->addChild(queryField);
    topBar->addChild(button);

    statusLabel = make<Vx::Uix::Label>(String::empty());
    statusLabel->textPen = mutedPen;
    statusLabel->backgroundPen = bgPen;
    statusLabel->setPadding(3.0, 2.0);
    statusLabel->growX = 0;
    statusSpinner = make<Vx::Uix::Spinner>();
    statusSpinner->barPen = brightPen;
    statusSpinner->backgroundPen = bgPen;
    statusSpinner->growX = 0;
    statusSpinner->growY = 0;
    statusRow = make<Vx::Uix::HStack>(2.0);
    statusRow->growX = 1;
    statusRow->addChild(statusLabel);
    statusRow->addChild(statusSpinner);
    statusPanel = make<Vx::Uix::Panel>();
    statusPanel->backgroundPen = bgPen;
    statusPanel->drawBorder = false;
    statusPanel->setPadding(0.0);
    statusPanel->growX = 1;
    statusPanel->growY = 0;
    statusPanel->setChild(statusRow);
    statusPanel->visible = false;

    summaryView = make<Vx::Uix::WrappedTextView>();
    summaryView->textPen = mutedPen;
    summaryView->backgroundPen = bgPen;
    summaryView->setPadding(6.0, 2.0);
    summaryView->growX = 1;
    summaryView->growY = 0;
    summaryView->visible = false;

    resultList = make<SearchRowList>();
    resultList->searchApp = this;
    resultList->growX = 1;
    resultList->growY = 1;
    resultList->backgroundPen = bgPen;
    resultList->hitPen = textPen;
    resultList->filePen = pathPen;
    resultList->plainPen = mutedPen;
    resultList->hoverPen = selectionPen;
    resultList->rowFont = rowFont;
    resultList->thumbPen = Pens::resolvePen(AppPen::muted);
    resultList->trackPen = Pens::resolvePen(AppPen::statusBg);
    resultList->thumbActivePen = Pens::resolvePen(AppPen::accent);

    // Only the list has growY set to 1; the bar, the status and the summary above it keep to their
    // own height.
    auto column = make<Vx::Uix::VStack>(0.0);
    column->growX = 1;
    column->growY = 1;
    column->addChild(topBar);
    column->addChild(statusPanel);
    column->addChild(summaryView);
    column->addChild(resultList);
    auto page = make<Vx::Uix::Panel>();
    page->backgroundPen = bgPen;
    page->drawBorder = false;
    page->setPadding(0.0);
    page->growX = 1;
    page->growY = 1;
    page->setChild(column);
    // Set before showPlain, whose relayout finds the window through the content's view context
    // when the window field is null.
    content = page;
    showPlain(hintText());
}

// A null path becomes the empty string, which runSearch takes as no workspace. A walk already
// queued keeps the root it was started with.
void SearchApp::setRoot(const Ref<String>& path) { root = path ? path : String::empty(); }

void SearchApp::runSearch() {
    VX_FRAME();
    if (!resultList) return;
    Ref<String> query = queryField && queryField->getText() ? queryField->getText() : String::empty();
    clearRows();
    // Every start, also one that walks nothing, ends the walk that runs: its rows would
    // otherwise replace what this start shows.
    const int32_t generation = searchGen.fetch_add(1, std::memory_order_acq_rel) + 1;
    // A start that walks nothing also ends the busy state of the walk it cancelled, whose
    // result will be dropped.
    if (query->isEmpty()) {
        setStatus(String::empty(), false);
        showPlain(hintText());
        return;
    }
    if (root->isEmpty()) {
        setStatus(String::empty(), false);
        showPlain(VX_STR("No workspace open."));
        return;
    }
    // Kept for activateRow, which passes it on as the length of the hit. The old rows are already
    // cleared, so none of them can be opened with the new length.
    queryLength = query->length();
    setStatus(VX_STR("Searching..."), true);
    // The status panel has just become visible and needs room in the column.
    relayout();
    // Without settings this stays null, which loadExcludes turns into an empty list.
    Ref<String> patterns = Settings::current ? Settings::current->findExcludePatterns : nullptr;
    // Both tasks hold the app by Ref, so it stays alive until the result has been handed over on
    // the main thread.
    Ref<SearchApp> self(this);
    Ref<String> walkRoot = root;
    TaskScheduler::schedule(IdeTasks::SEARCH, [self, walkRoot, query, generation, patterns]() {
        Ref<SearchWalkResult> walk = self->walkInto(walkRoot, query, generation, patterns);
        TaskScheduler::schedule(TaskThreadType::MAIN, [self, generation, walk]() { self->applyResults(generation, walk); });
    });
}

// The five lists share one index, so a row has to be added to all of them. A missing entry would
// shift the path or line of the rows after it.
void SearchApp::appendRow(int32_t kind, const Ref<String>& text, const Ref<String>& path, int32_t line,
                          int32_t column) {
    rowKinds->add(kind);
    rowTexts->add(text);
    rowPaths->add(path);
    rowLines->add(line);
    rowColumns->add(column);
}

// Adds its row to those already there; runSearch calls clearRows first to show the text alone. A
// ROW_PLAIN row opens nothing when activated.
void SearchApp::showPlain(const Ref<String>& text) {
    VX_FRAME();
    appendRow(ROW_PLAIN, text, String::empty(), 0, 0);
    if (resultList) {
        resultList->itemCount = rowKinds->getSize();
        resultList->reload();
    }
    relayout();
}

// Makes new lists and does not empty the old ones, which after applyResults are the very lists of
// a walk's result.
void SearchApp::clearRows() {
    VX_FRAME();
    rowKinds = make<Ints>();
    rowTexts = make<Texts>();
    rowPaths = make<Texts>();
    rowLines = make<Ints>();
    rowColumns = make<Ints>();
    summary = String::empty();
    if (summaryView) {
        summaryView->setText(summary);
        summaryView->visible = false;
    }
    if (resultList) {
        resultList->itemCount = 0;
        resultList->reload();
    }
}

// busy drives both the spinner and the panel's visibility, so a text set with busy false is not
// seen.
void SearchApp::setStatus(const Ref<String>& text, bool busy) {
    VX_FRAME();
    if (!statusRow) return;
    statusLabel->setText(text);
    statusSpinner->spinning = busy;
    statusPanel->visible = busy;
    // Lays the row out again in the rectangle it already has, so the spinner follows the new width
    // of the label without a layout of the whole window.
    statusRow->layout(statusRow->x, statusRow->y, statusRow->width, statusRow->height);
    statusPanel->requestRepaintTree();
}

Ref<Vx::Uix::ViewContext> SearchApp::getViewContextSafe() const { return content ? content->getViewContext() : nullptr; }

// The window field goes first; without it the window comes from the content's view context. Before
// the content is in a window there is nothing to lay out.
void SearchApp::relayout() {
    VX_FRAME();
    Vx::Uix::Window* target = window;
    if (!target) {
        Ref<Vx::Uix::ViewContext> context = getViewContextSafe();
        target = context ? context->getWindow() : nullptr;
    }
    if (!target) return;
    target->layout();
    target->requestFullRepaint();
    target->repaint();
}

void SearchApp::applyResults(int32_t generation, const Ref<SearchWalkResult>& walk) {
    VX_FRAME();
    // A result numbered 4 that arrives after search 5 has started is dropped before setStatus,
    // because the status shown by then belongs to search 5.
    if (generation != currentGeneration() || !resultList || !walk) return;
    setStatus(String::empty(), false);
    // The lists are taken over, not copied: the worker has finished with them once it hands the
    // result on. All five have to change together, since they share one index.
    rowKinds = walk->rowKinds;
    rowTexts = walk->rowTexts;
    rowPaths = walk->rowPaths;
    rowLines = walk->rowLines;
    rowColumns = walk->rowColumns;
    filesSearched = walk->filesSearched;
    summary = walk->summary;
    excludes = walk->excludes;
    if (summaryView) {
        summaryView->font = rowFont;
        summaryView->setText(summary);
        summaryView->visible = !summary->isEmpty();
    }
    resultList->itemCount = rowKinds->getSize();
    resultList->reload();
    relayout();
}

// A hit opens with its position, or as a plain file if only onOpenFile is set. A file row opens
// without a position, and an index outside the rows does nothing.
void SearchApp::activateRow(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= rowKinds->getSize()) return;
    const int32_t kind = rowKinds->get(index);
    const Ref<String>& path = rowPaths->get(index);
    if (kind == ROW_HIT) {
        if (onOpenHit) onOpenHit(path, rowLines->get(index), rowColumns->get(index), queryLength);
        else if (onOpenFile) onOpenFile(path);
    } else if (kind == ROW_FILE) {
        if (onOpenFile) onOpenFile(path);
    }
}

// The text "build, *.o, ," gives the two patterns "build" and "*.o"; the blank pieces are dropped
// after trimming.
Ref<SearchApp::Texts> SearchApp::loadExcludes(const Ref<String>& patterns) {
    VX_FRAME();
    auto list = make<Texts>();
    if (String::isNullOrEmpty(patterns)) return list;
    Ref<Vx::Lang::Array<Ref<String>>> pieces = patterns->split(',');
    for (uint32_t i = 0; i < pieces->length(); i++) {
        Ref<String> piece = pieces->get(i)->trim();
        if (!piece->isEmpty()) list->add(piece);
    }
    return list;
}

// Compares the entry's name, not its path, and minds upper and lower case. A leading star matches
// by ending, so "*.o" excludes "main.o"; other patterns have to equal the whole name, so "build"
// does not exclude "builds". A star alone excludes nothing, and an empty name counts as excluded.
bool SearchApp::isExcluded(const Texts& patterns, const Ref<String>& name) {
    if (String::isNullOrEmpty(name)) return true;
    const std::string_view n = name->view();
    for (int32_t i = 0; i < patterns.getSize(); i++) {
        const std::string_view p = patterns.get(i)->view();
        if (!p.empty() && p[0] == '*') {
            const std::string_view rest = p.substr(1);
            if (!rest.empty() && n.size() >= rest.size() && n.substr(n.size() - rest.size()) == rest) return true;
        } else if (n == p) {
            return true;
        }
    }
    return false;
}

// The name is lowered before comparing, so entries in searchableSuffixes have to be lower case to
// match. "Main.C" passes by ".c" and "Makefile" by the whole name, while "makefile.am" passes by
// neither.
bool SearchApp::isSearchableFile(const Ref<String>& name) {
    if (String::isNullOrEmpty(name)) return false;
    Ref<String> lower = name->toLowerCase();
    const std::string_view n = lower->view();
    for (const char* suffix : searchableSuffixes) {
        const std::string_view s(suffix);
        if (n.size() >= s.size() && n.substr(n.size() - s.size()) == s) return true;
    }
    return n == searchableName;
}

// With 3 hits in 1 file, 10 files searched and 2 of another type, the text is "3 matches in 1 file
// (10 searched); 2 files not searched: 2 of other types."
Ref<String> SearchApp::summaryFor(int32_t hits, int32_t files, int32_t searched, const Ref<String>& query,
                                  int32_t otherType, int32_t tooLarge, int32_t unreadable) {
    VX_FRAME();
    // Files the walk did not look into are named, so "No matches" never hides them: a tree of
    // mostly unsearched types would otherwise read as a tree without the phrase.
    std::string skipped;
    const int32_t notSearched = otherType + tooLarge + unreadable;
    if (notSearched > 0) {
        // The limit of 262144 bytes reads as 256 KiB here.
        const std::string larger = " larger than " + std::to_string(maxFileBytes / 1024) + " KiB";
        struct Reason {
            int32_t count;
            std::string one, many;
        };
        const Reason reasons[] = {
            {otherType, " of another type", " of other types"},
            {tooLarge, larger, larger},
            {unreadable, " unreadable", " unreadable"},
        };
        skipped = std::to_string(notSearched) + (notSearched == 1 ? " file" : " files") + " not searched: ";
        bool first = true;
        for (const Reason& reason : reasons) {
            // Reasons with a zero count are left out, and the flag puts a comma only between those
            // that are named.
            if (reason.count == 0) continue;
            if (!first) skipped += ", ";
            skipped += std::to_string(reason.count) + (reason.count == 1 ? reason.one : reason.many);
            first = false;
        }
        skipped += ".";
    }
    if (hits == 0) {
        Ref<String> text = String::concat({VX_STR("No matches for \"").get(), query.get(), VX_STR("\" (").get(),
                                           decimal(searched).get(), VX_STR(" files searched).").get()});
        return skipped.empty() ? text : text + " " + String::fromUtf8(skipped);
    }
    Ref<String> text = decimal(hits) + (hits == 1 ? " match in " : " matches in ") + decimal(files) +
                       (files == 1 ? " file (" : " files (") + decimal(searched) + " searched)";
    // A walk that finds exactly 400 hits gets this note as well, even if no further match was
    // left.
    if (hits >= maxHits) text = text + ", stopped at " + decimal(maxHits);
    return skipped.empty() ? text : text + "; " + String::fromUtf8(skipped);
}

// An exception raised by the walk ends it but not the task: it becomes the summary, and the rows
// collected so far are still returned.
Ref<SearchWalkResult> SearchApp::walkInto(const Ref<String>& walkRoot, const Ref<String>& query, int32_t generation,
                                          const Ref<String>& patterns) {
    VX_FRAME();
    Walk walk;
    walk.root = walkRoot ? walkRoot : String::empty();
    walk.query = query ? query : String::empty();
    walk.generation = generation;
    walk.result = make<SearchWalkResult>();
    walk.result->excludes = loadExcludes(patterns);
    walk.realRoot = Vx::Lang::Process::canonicalPath(walk.root);
    Ref<String> failure;
    try {
        // The root goes in twice, as it was given and in canonical form, and the recursion carries
        // both forms down.
        searchDir(walk, walk.root, walk.realRoot);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Ref<String> message = e.exception() ? e.exception()->getMessage() : nullptr;
        failure = VX_STR("Search failed: ") + (message ? message : String::empty());
    }
    // A failure is what the summary says, however many rows came before it.
    walk.result->summary = failure ? failure
                                   : summaryFor(walk.hits, walk.files, walk.result->filesSearched, walk.query,
                                                walk.result->filesOtherType, walk.result->filesTooLarge,
                                                walk.result->filesUnreadable);
    return walk.result;
}

// dir is the path as the walk named it, used to open the folder and for the rows; realDir is the
// resolved one, used to recognise folders and to resolve what lies below. A folder that cannot be
// read or listed is passed over, and the walk goes on with the next entry.
void SearchApp::searchDir(Walk& walk, const Ref<String>& dir, const Ref<String>& realDir) {
    VX_FRAME();
    if (walk.stopped(*this)) return;
    File folder(dir);
    try {
        if (!folder.exists() || !folder.isDirectory()) return;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    if (walk.visited.contains(realDir)) return;
    // Added before its entries are walked, so a link below that leads back to this folder finds it
    // already there and the recursion ends.
    walk.visited.add(realDir);
    Ref<Vx::Lang::Array<Ref<Vx::IO::FolderEntry>>> entries;
    try {
        entries = folder.listEntries();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return;
    }
    if (!entries) return;
    for (uint32_t i = 0; i < entries->length(); i++) {
        // Tested for each entry, so after the last allowed hit or a new search every level of the
        // recursion returns without starting another file.
        if (walk.stopped(*this)) return;
        const Ref<Vx::IO::FolderEntry>& entry = entries->get(i);
        if (!entry || String::isNullOrEmpty(entry->path)) continue;
        const Ref<String>& name = entry->name;
        // Comes before the other tests, so an excluded folder is not entered and an excluded file
        // does not show up in the summary's skipped counts.
        if (isExcluded(*walk.result->excludes, name)) continue;
        // What the entry names, its links followed: the listing says it for all but links
        // (and file systems that do not say). Only folders and regular files are walked; a
        // named pipe would block the reader.
        using Type = Vx::IO::FolderEntry::Type;
        bool isLink = entry->type == Type::Link;
        bool isFolder = entry->type == Type::Directory;
        bool isFile = entry->type == Type::RegularFile;
        if (isLink || entry->type == Type::Unknown) {
            File file(entry->path);
            const File::Kind kind = file.getKind();
            isFolder = kind == File::Kind::Directory;
            isFile = kind == File::Kind::RegularFile;
            // An entry of unknown type may turn out to be a link, and then has to pass the
            // workspace test below like any other.
            isLink = isLink || file.isSymbolicLink();
        }
        if (isFile && !isFolder && !isSearchableFile(name)) {
            walk.result->filesOtherType++;
            continue;
        }
        // What is neither a folder nor a regular file is left out without being counted.
        if (!isFolder && !isFile) continue;
        Ref<String> real;
        if (isLink) {
            real = Vx::Lang::Process::canonicalPath(entry->path);
            // Unresolvable, or outside the workspace: not followed.
            if (!real || real->equals(entry->path.get()) || !File::isWithin(real->view(), walk.realRoot->view())) continue;
        } else {
            // The folder's path is already resolved and this entry is no link, so adding the name
            // gives a resolved path without asking the file system.
            real = File::joinPath(realDir, name);
        }
        // Files are not entered in the visited set, so one that is also reached through a link is
        // searched under both names.
        if (isFolder) searchDir(walk, entry->path, real);
        else searchFile(walk, entry->path);
    }
}

// Goes from cheap to costly: size, raw bytes, decoding, then lines. Any failure to open, read or
// decode counts the file as unreadable and lets the walk go on.
void SearchApp::searchFile(Walk& walk, const Ref<String>& path) {
    VX_FRAME();
    // The size is taken from the open file, so it is that of the file then read.
    Ref<Vx::Lang::Array<uint8_t>> bytes;
    try {
        Vx::IO::FileStream stream(make<File>(path), Vx::IO::FileAccess::READ);
        // A file of exactly the limit is still read.
        if (stream.fileSize() > maxFileBytes) {
            walk.result->filesTooLarge++;
            return;
        }
        bytes = stream.readAll();
        stream.close();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        walk.result->filesUnreadable++;
        return;
    }
    // Called once on each way out of a file that was looked into. A file that fails to decode is
    // counted as unreadable instead, so it appears in one count only.
    auto counted = [&] {
        const int32_t count = ++walk.result->filesSearched;
        if (count % progressEvery != 0) return;
        Ref<SearchApp> self(this);
        // Copied, because the Walk is a local of walkInto and may be gone when the main thread
        // runs the task.
        const int32_t generation = walk.generation;
        TaskScheduler::schedule(TaskThreadType::MAIN, [self, count, generation]() {
            if (generation == self->currentGeneration())
                self->setStatus(VX_STR("Searching... ") + decimal(count) + " files", true);
        });
    };
    // An empty file holds no phrase but still counts as searched.
    if (!bytes || bytes->length() == 0) {
        counted();
        return;
    }
    // An ASCII phrase is in the text exactly when it is in the bytes, whatever the encoding, the
    // line ends or the NUL bytes: most files are passed over without being decoded.
    const std::string_view needle = walk.query->view();
    // A phrase with other characters cannot be ruled out by its bytes: "é" is C3 A9 in UTF-8 but
    // E9 in ISO-8859-1. Such a phrase skips the test, and the file is decoded.
    bool ascii = true;
    for (char c : needle) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && !memmem(bytes->data(), bytes->length(), needle.data(), needle.size())) {
        counted();
        return;
    }
    // The text as the editor shows it, so lines and columns are the editor's.
    Ref<String> text;
    try {
        TextFileFormat::decode(*bytes, text);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        walk.result->filesUnreadable++;
        return;
    }
    counted();
    // Needed for the phrases that skipped the byte test; it also spares a text without the phrase
    // the split into lines.
    if (!text || text->view().find(needle) == std::string_view::npos) return;

    // The path below the workspace, as the walk named it.
    Ref<String> display = path;
    std::string_view below;
    if (File::isWithin(path->view(), walk.root->view(), &below) && !below.empty()) display = String::fromUtf8(below);

    const std::string_view all = text->view();
    int32_t taken = 0;
    size_t start = 0;
    // The test is <= so that the last line is seen without a line end: in "a\nb", of size 3, the
    // second line starts at 2, and start then becomes 4 and ends the loop. i counts lines without
    // a match too, so it stays the line's number from 0.
    for (int32_t i = 0; start <= all.size() && walk.hits < maxHits && taken < maxHitsPerFile; i++) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        // A line gives one row however often the phrase occurs in it.
        if (line.find(needle) == std::string_view::npos) continue;
        // The file row is added with the first hit, so it stands above its hits and a file without
        // any gets none.
        if (taken == 0) {
            walk.result->addRow(ROW_FILE, display, path, 0, 0);
            walk.files++;
        }
        Ref<String> lineText = String::fromUtf8(line);
        // Trimming and cutting affect only the text shown; the column below is taken from the
        // whole line.
        Ref<String> shown = lineText->trim();
        if (shown->length() > maxShownLine) shown = shown->substring(0, maxShownLine) + "...";
        walk.result->addRow(ROW_HIT, VX_STR("    ") + decimal(i + 1) + ": " + shown, path, i,
                            lineText->indexOf(walk.query));
        walk.hits++;
        taken++;
    }
}

}  // namespace RiDir
