/*
 * Runs the Aminet browser: a user action sets the status line and starts a request, a coroutine
 * awaits the arcfind client, and an AminetResultApplier posted to the main thread renders the
 * list, detail page or error. Each request takes a new generation number, and an answer with an
 * older number is dropped, so the last action wins. lastQuery, lastResult and lastTitle hold what
 * paging and the back link need. The result area is either the row list or the scroll view,
 * swapped by useListMode, with the paging bar kept below it.
 */
#include "ide/aminet/AminetView.h"

#include <chrono>
#include <string>

#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewContext.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = AminetView::StringRef;

namespace {

StringRef viewNumber(int64_t n) { return String::fromUtf8(std::to_string(n)); }

// Lets a text that may be null go into String::concat, which is handed plain pointers here.
StringRef nonNull(const StringRef& text) { return text ? text : String::empty(); }

// The status prefix of a failed request of the kind.
const char* fetchFailurePrefix(int32_t kind) {
    // DOWNLOAD has no case of its own and takes the default prefix.
    switch (kind) {
        case AminetView::SEARCH: return "Search failed: ";
        case AminetView::RECENT: return "Recent feed failed: ";
        case AminetView::DETAIL: return "Detail failed: ";
        default: return "Download failed: ";
    }
}

}  // namespace

AminetView::AminetView(const Ref<Settings>& settings)
    : Vx::Uix::VStack(4.0),
      settings(settings),
      client(Vx::make<ArcfindBridge>()),
      lastTitle(String::empty()),
      lastQuery(String::empty()) {
    // The controls are built with the pens' initial values; AminetApp::applyTheme replaces the
    // pens and restyles them later.
    setPadding(5.0);
    growX = 1;
    growY = 1;
    buildBody();
}

AminetView::~AminetView() {
    // The list holds a plain pointer back to this view and may be referenced elsewhere, so the
    // pointer is cleared before the view goes.
    if (rowList) rowList->owner = nullptr;
}

// --- Attaching, focus and painting. ---

void AminetView::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    VX_FRAME();
    Vx::Uix::VStack::onAttach(context);
    searchField->onSubmit = [this](const StringRef& text) {
        runSearch(text);
        return true;
    };
    Vx::Uix::Window* window = context ? context->getWindow() : nullptr;
    // The null check keeps a repeated attach from adding a second listener to the window.
    if (window && !mouseListener) {
        mouseListener = Vx::make<Vx::Uix::MouseEventListener>();
        mouseListener->handler = [this](const Ref<Vx::Uix::MouseEvent>& event) {
            if (event->type == Vx::Uix::MouseEventType::ButtonDown) clearSearchFocusIfOutside(event->x, event->y);
            return false;
        };
        window->addMouseEventListener(mouseListener);
    }
    // The first load waits for the attach because spawnFetch starts nothing without a window. The
    // flag keeps a later attach from replacing the results already shown.
    if (!initialLoadDone) {
        initialLoadDone = true;
        showRecent();
    }
}

void AminetView::onDetach() {
    if (mouseListener) {
        // Done before the base class detaches, while the view context still leads to the window.
        // Clearing the field lets the next attach register a new listener.
        if (Vx::Uix::Window* window = getOwnerWindow()) window->removeMouseEventListener(mouseListener);
        mouseListener = nullptr;
    }
    Vx::Uix::VStack::onDetach();
}

void AminetView::clearSearchFocusIfOutside(double x, double y) {
    VX_FRAME();
    Vx::Uix::Window* window = getOwnerWindow();
    // Focus held by another control is left alone.
    if (!window || window->getKeyboardFocus().get() != searchField.get()) return;
    Ref<Vx::Uix::Rectangle> r = searchField->computeWindowRect();
    // The right and bottom edges count as outside: a field at x 10 with width 100 covers 10 up to,
    // but not including, 110.
    if (x >= r->x && x < r->x + r->width && y >= r->y && y < r->y + r->height) return;
    window->clearKeyboardFocus(searchField.get());
}

// Wraps the normal painting with a timer and logs slow passes. The repaint flags are read before
// the base call, so the log tells what had been asked for when the pass began.
void AminetView::paintAll(Vx::Uix::Graphics& g) {
    VX_FRAME();
    bool all = g.shouldRepaintAll();
    bool own = getRepaintRequested();
    bool pending = repaintPending;
    std::string kids;
    const Ref<ViewList>& list = getChildren();
    for (int32_t i = 0; i < list->getSize(); i++) {
        const Ref<Vx::Uix::View>& child = list->get(i);
        bool asked = child->getRepaintRequested();
        if (!asked && !child->repaintPending) continue;
        // Gives the child's index and its reasons, "o" for its own request and "p" for a pending
        // one below it: " 0:o 2:op" means child 0 asked itself and child 2 has both.
        kids += " " + std::to_string(i) + ":" + (asked ? "o" : "") + (child->repaintPending ? "p" : "");
    }
    int64_t start = ArcfindBridge::epochMillis();
    Vx::Uix::VStack::paintAll(g);
    int64_t elapsed = ArcfindBridge::epochMillis() - start;
    // The first paint after renderList is logged however short it is; later ones only from 100 ms
    // on.
    if (firstPaintPending) {
        firstPaintPending = false;
        ArcfindBridge::log(String::fromUtf8("time: [t3] first paint " + std::to_string(elapsed) + " ms (started " +
                                            std::to_string(start - layoutDoneAt) + " ms after layout)"));
    } else if (elapsed >= 100) {
        std::string counters = scroll ? " tree=" + std::to_string(scroll->repaintTreeCount) +
                                            " inv=" + std::to_string(scroll->invalidateCount)
                                      : "";
        ArcfindBridge::log(String::fromUtf8("time: [t3] slow repaint " + std::to_string(elapsed) + " ms full=" +
                                            (all ? "true" : "false") + " own=" + (own ? "true" : "false") +
                                            " pending=" + (pending ? "true" : "false") + " kids=" + kids + counters));
    }
}

// --- User operations. ---

void AminetView::showRecent() {
    VX_FRAME();
    // An empty lastQuery marks the results as the recent feed, for which buildPagingFooter builds
    // no page links.
    lastQuery = String::empty();
    setStatus(VX_STR("Loading recent uploads..."));
    // This empties only the scroll view's content. While the row list is shown its old rows stay
    // up until the answer arrives.
    resultStack->removeChildren();
    relayout();
    spawnFetch(RECENT, String::empty(), String::empty());
}

void AminetView::runSearch(const StringRef& text) {
    VX_FRAME();
    // A query of blanks only counts as empty and loads the recent uploads instead.
    StringRef query = nonNull(text)->trim();
    if (query->isEmpty()) {
        showRecent();
        return;
    }
    // Stored before the answer comes, because the paging footer reads it when the list is
    // rendered.
    lastQuery = query;
    setStatus(VX_STR("Searching for ") + query + "...");
    resultStack->removeChildren();
    relayout();
    spawnFetch(SEARCH, query, VX_STR("1"));
}

void AminetView::goToSearchPage(int32_t page) {
    VX_FRAME();
    // Without a query there is no search whose pages could be turned.
    if (lastQuery->isEmpty()) return;
    // Pages count from 1, so 0 and negative numbers ask for page 1.
    int32_t shown = page < 2 ? 1 : page;
    setStatus(String::concat({VX_STR("Searching for ").get(), lastQuery.get(), VX_STR(" (page ").get(), viewNumber(shown).get(),
                              VX_STR(")...").get()}));
    resultStack->removeChildren();
    relayout();
    spawnFetch(SEARCH, lastQuery, viewNumber(shown));
}

// Leaves lastQuery, lastResult and the current page in place, so the back link can bring the list
// back without a new request.
void AminetView::showDetail(const StringRef& path, const StringRef& name) {
    VX_FRAME();
    setStatus(String::concat({VX_STR("Loading ").get(), nonNull(path).get(), VX_STR("/").get(), nonNull(name).get(),
                              VX_STR("...").get()}));
    relayout();
    spawnFetch(DETAIL, nonNull(path), nonNull(name));
}

// Used for the status text and again when the request starts, so both name the same file as long
// as the setting stays unchanged.
StringRef AminetView::downloadDestination(const StringRef& name) const {
    StringRef folder = settings ? settings->aminetDownloadPath : StringRef();
    return Settings::joinPathPublic(folder, name);
}

void AminetView::downloadFile(const StringRef& path, const StringRef& name) {
    VX_FRAME();
    StringRef file = nonNull(name);
    // A name that is a folder's alias or holds a separator would land outside the folder.
    if (file->isEmpty() || file->equals(VX_STR(".").get()) || file->equals(VX_STR("..").get()) ||
        file->indexOf(VX_STR("/")) >= 0 || file->indexOf(VX_STR(":")) >= 0) {
        // Rejected before spawnFetch, so no new generation is taken and nothing is transferred.
        renderError(VX_STR("Download failed: ") + file);
        return;
    }
    StringRef destination = downloadDestination(file);
    setStatus(String::concat({VX_STR("Downloading ").get(), file.get(), VX_STR(" to ").get(), destination.get(),
                              VX_STR("...").get()}));
    relayout();
    spawnFetch(DOWNLOAD, nonNull(path), file);
}

void AminetView::returnToList() {
    VX_FRAME();
    // The kept page is rendered again from memory; the feed is fetched only when no list has been
    // shown yet.
    if (lastResult)
        renderList(lastResult, lastTitle);
    else
        showRecent();
}

// --- Requests. ---

void AminetView::spawnFetch(int32_t kind, const StringRef& first, const StringRef& second) {
    VX_FRAME();
    // Raised before anything can return early, so every earlier request becomes stale. If a search
    // took 5 and a detail click takes 6, the applier carrying 5 does nothing when it runs.
    requestGen++;
    // Whatever the lookup still running would answer is dropped now: it ends.
    if (lookupStop) lookupStop->request();
    lookupStop = nullptr;
    Vx::Uix::Window* window = getOwnerWindow();
    // The answer is posted through the window, so without one there is no way to deliver it.
    if (!window) return;
    setSearchBusy(true);
    Ref<ArcfindStop> stop;
    // A download gets no stop object, so the next action doesn't end it through lookupStop; it
    // only makes the download's outcome message stale.
    if (kind != DOWNLOAD) stop = lookupStop = Vx::make<ArcfindStop>();
    runFetchAsync(kind, first, second, requestGen, Ref<Vx::Uix::Window>(window), stop).start();
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references to the caller's texts would dangle after the first await.
Vx::Async::Awaitable<void> AminetView::runFetchAsync(int32_t kind, StringRef first, StringRef second, int32_t generation,
                                                     Ref<Vx::Uix::Window> window, Ref<ArcfindStop> stop) {
    VX_FRAME();
    // Everything after the await runs on the Aminet worker and touches nothing of the view.
    Ref<AminetView> self(this);
    // Copied before the first await, so the client field isn't read from the worker.
    Ref<ArcfindBridge> bridge = client;
    StringRef title = String::empty();
    Ref<AminetSearchResult> list;
    Ref<AminetFileDetail> detail;
    // A negative count means that no download finished, and 0 is a valid size. Likewise a null
    // error means success, while an empty one is still a failure.
    int32_t bytes = -1;
    StringRef saved = String::empty();
    StringRef error;
    try {
        if (kind == SEARCH) {
            int32_t page = parsePageArg(second);
            list = VX_AWAIT(bridge->searchAsync(first, page, stop));
            title = VX_STR("Search: ") + first;
        } else if (kind == RECENT) {
            list = VX_AWAIT(bridge->recentAsync(stop));
            title = VX_STR("Recent uploads");
        } else if (kind == DETAIL) {
            detail = VX_AWAIT(bridge->getDetailAsync(first, second, stop));
        } else {
            // Worked out before the await, since it reads the settings on the main thread.
            saved = downloadDestination(second);
            StringRef remote = String::concat({first.get(), VX_STR("/").get(), second.get()});
            bytes = VX_AWAIT(bridge->downloadToAsync(remote, saved));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // An exception without a message gives an empty text rather than null, so the applier
        // still sees a failure.
        error = nonNull(e.message());
    }
    // Posted after a failure too, because the busy state of the search field is only ended by the
    // applier's calls. The arguments travel along unchanged, and the applier takes the saved
    // file's name from the second one.
    window->postToMainThread(Vx::make<AminetResultApplier>(std::move(self), kind, generation, first, second, title,
                                                           list, detail, bytes, saved, error));
}

// Falls back to page 1 for null, empty, zero, too large or non-digit text: "12" gives 12 and "007"
// gives 7, but "12a" and "2147483648" give 1.
int32_t AminetView::parsePageArg(const StringRef& text) {
    if (!text || text->isEmpty()) return 1;
    int64_t value = 0;
    for (char c : text->view()) {
        if (c < '0' || c > '9') return 1;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value stays far from its own limit however long
        // the text is.
        if (value > INT32_MAX) return 1;
    }
    return value == 0 ? 1 : static_cast<int32_t>(value);
}

Vx::Uix::Window* AminetView::getOwnerWindow() const {
    const Ref<Vx::Uix::ViewContext>& context = getViewContext();
    return context ? context->getWindow() : nullptr;
}

void AminetView::setSearchBusy(bool busy) {
    // The spinner caret shows the request; the field takes no keys until it ends.
    searchField->spinnerCursor = busy;
    searchField->readOnly = busy;
    searchField->requestRepaint();
}

// Changes the text only; callers follow with relayout to measure and repaint it.
void AminetView::setStatus(const StringRef& text) { statusLabel->text = nonNull(text); }

void AminetView::relayout() {
    if (Vx::Uix::Window* window = getOwnerWindow()) {
        // Texts and children may have changed size, so the whole window is laid out before it is
        // repainted. Without a window only the repaint request is left.
        window->layout();
        window->requestFullRepaint();
    } else {
        requestRepaintTree();
    }
}

// --- Outcomes. ---

void AminetView::applyListResult(const Ref<AminetSearchResult>& result, const StringRef& title) {
    // As in the other apply methods, the field is released first; the applier has already checked
    // that this answer belongs to the latest request.
    setSearchBusy(false);
    renderList(result, title);
}

void AminetView::applyDetailResult(const Ref<AminetFileDetail>& detail) {
    setSearchBusy(false);
    renderDetail(detail);
}

// Only the status line changes, so the list or detail page the download was started from stays up.
void AminetView::applyDownloadResult(const StringRef& name, const StringRef& savedPath, int32_t byteCount) {
    setSearchBusy(false);
    setStatus(String::concat({VX_STR("Saved ").get(), nonNull(name).get(), VX_STR(" to ").get(), nonNull(savedPath).get(),
                              VX_STR(" (").get(), viewNumber(byteCount).get(), VX_STR(" bytes)").get()}));
    relayout();
}

void AminetView::applyFetchError(const StringRef& message, int32_t kind) {
    setSearchBusy(false);
    // A failed request of any kind, a download too, replaces the shown page with the status text
    // alone.
    renderError(String::fromUtf8(fetchFailurePrefix(kind)) + nonNull(message));
}

// Carries the outcome of every kind of request; what doesn't belong to this kind stays null, empty
// or -1, and run picks by kind.
AminetResultApplier::AminetResultApplier(const Ref<AminetView>& view, int32_t kind, int32_t generation,
                                         const StringRef& firstArg, const StringRef& secondArg, const StringRef& title,
                                         const Ref<AminetSearchResult>& listResult, const Ref<AminetFileDetail>& detail,
                                         int32_t byteCount, const StringRef& savedPath, const StringRef& error)
    : view(view),
      kind(kind),
      generation(generation),
      firstArg(firstArg),
      secondArg(secondArg),
      title(title),
      listResult(listResult),
      detail(detail),
      byteCount(byteCount),
      savedPath(savedPath),
      error(error) {}

void AminetResultApplier::run() {
    VX_FRAME();
    // A stale answer leaves the busy state on as well, since that now belongs to the newer
    // request.
    if (!view || generation != view->getRequestGen()) return;
    // Tested before the results, which are null or -1 after a failure and would otherwise be
    // reported as merely empty.
    if (error) {
        view->applyFetchError(error, kind);
    } else if (kind == AminetView::SEARCH || kind == AminetView::RECENT) {
        if (listResult)
            view->applyListResult(listResult, title);
        else
            view->applyFetchError(VX_STR("empty result"), kind);
    } else if (kind == AminetView::DETAIL) {
        if (detail)
            view->applyDetailResult(detail);
        else
            view->applyFetchError(VX_STR("empty detail"), kind);
    } else if (byteCount < 0) {
        view->applyFetchError(VX_STR("empty download"), kind);
    } else {
        view->applyDownloadResult(secondArg, savedPath, byteCount);
    }
}

// --- Building and rendering. ---

void AminetView::buildBody() {
    VX_FRAME();
    searchField = Vx::make<Vx::Uix::TextField>();
    searchField->setPlaceholder(VX_STR("Search Aminet..."));
    searchField->setPadding(4.0, 8.0);
    searchField->growX = 1;
    searchField->growY = 0;
    addChild(searchField);
    restyleSearch();

    statusLabel = Vx::make<Vx::Uix::Label>(String::empty());
    statusLabel->textPen = textPen;
    statusLabel->backgroundPen = statusBgPen;
    statusLabel->setPadding(0.0);
    auto statusPanel = Vx::make<Vx::Uix::Panel>();
    statusPanel->backgroundPen = statusBgPen;
    statusPanel->drawBorder = false;
    statusPanel->setPadding(3.0);
    statusPanel->setChild(statusLabel);
    statusPanel->growX = 1;
    statusPanel->growY = 0;
    addChild(statusPanel);

    resultStack = Vx::make<Vx::Uix::VStack>(2.0);
    resultStack->growX = 1;
    resultStack->growY = 1;
    scroll = Vx::make<Vx::Uix::ScrollView>();
    scroll->setChild(resultStack);
    scroll->growX = 1;
    scroll->growY = 1;
    // The scroll view is the result area at the start. The row list made below is not added here;
    // useListMode puts it in when the first list arrives.
    addChild(scroll);
    // Runs before the row list exists, which is why restyleScrollbar tests for it and the list's
    // pens are set one by one below.
    restyleScrollbar();

    rowList = Vx::make<AminetRowList>();
    rowList->owner = this;
    rowList->descPen = textPen;
    rowList->pathPen = mutedPen;
    rowList->namePen = linkPen;
    rowList->rowBackgroundPen = statusBgPen;
    rowList->backgroundPen = backgroundPen;
    rowList->growX = 1;
    rowList->growY = 1;

    pagingBar = Vx::make<Vx::Uix::VStack>(0.0);
    pagingBar->setPadding(0.0);
    pagingBar->growX = 1;
    pagingBar->growY = 0;
    addChild(pagingBar);
}

void AminetView::restyleSearch() {
    searchField->textPen = textPen;
    searchField->backgroundPen = statusBgPen;
    searchField->focusedBackgroundPen = statusBgPen;
    searchField->placeholderPen = mutedPen;
    searchField->cursorPen = accentPen;
    searchField->cursorTextPen = textPen;
    // Makes a new object for each border, so no two of the four share their pens.
    auto frame = [this] {
        return Vx::make<Vx::Uix::BorderPens>(searchBorderPen, searchBorderPen, searchBorderPen, searchBorderPen);
    };
    searchField->borderPens = frame();
    searchField->focusedBorderPens = frame();
    searchField->innerBorderPens = frame();
    searchField->focusedInnerBorderPens = frame();
    searchField->requestRepaint();
}

void AminetView::restyleScrollbar() {
    if (rowList) {
        rowList->thumbPen = mutedPen;
        rowList->trackPen = backgroundPen;
        rowList->thumbActivePen = accentPen;
        rowList->backgroundPen = backgroundPen;
        rowList->descPen = textPen;
        rowList->pathPen = mutedPen;
        rowList->namePen = linkPen;
        rowList->rowBackgroundPen = statusBgPen;
        rowList->hoverPen = selectionPen;
        // Has to follow the assignments above, since it copies the list's pens into the rows that
        // already exist.
        rowList->restyleRows();
        rowList->remeasureRows();
    }
    scroll->thumbPen = mutedPen;
    scroll->trackPen = backgroundPen;
    scroll->thumbActivePen = accentPen;
    scroll->backgroundPen = backgroundPen;
    scroll->fillBackground = true;
}

void AminetView::renderList(const Ref<AminetSearchResult>& result, const StringRef& title) {
    VX_FRAME();
    int64_t start = ArcfindBridge::epochMillis();
    // Kept for the back link. returnToList passes these same fields in, in which case the
    // assignments change nothing.
    lastResult = result;
    lastTitle = nonNull(title);
    resultStack->removeChildren();
    int32_t count = result->files->getSize();
    setStatus(String::concat({lastTitle.get(), VX_STR(" (").get(), viewNumber(count).get(), VX_STR(")").get()}));
    useListMode(true);
    // The list shares the result's files rather than copying them. Files and count are both set
    // before reload, so the rows are bound against the new page.
    rowList->files = result->files;
    rowList->itemCount = count;
    rowList->reload();
    buildPagingFooter(result);
    int64_t built = ArcfindBridge::epochMillis();
    ArcfindBridge::log(String::fromUtf8("time: view build " + std::to_string(built - start) + " ms (" +
                                        std::to_string(count) + " cards)"));
    relayout();
    int64_t laidOut = ArcfindBridge::epochMillis();
    ArcfindBridge::log(String::fromUtf8("time: window layout " + std::to_string(laidOut - built) + " ms"));
    // Starts the measurement that the next paintAll finishes: it logs how long after this moment
    // the first paint began.
    layoutDoneAt = laidOut;
    firstPaintPending = true;
}

void AminetView::buildPagingFooter(const Ref<AminetSearchResult>& result) {
    VX_FRAME();
    clearPaging();
    if (lastQuery->isEmpty()) return;
    // A result without a page number carries 0 and is shown as page 1.
    int32_t shown = result->page < 2 ? 1 : result->page;
    // With a known total the page numbers decide: page 2 of 3 has a next one, page 3 doesn't. With
    // a total of 0 a full page of 50 files suggests more, while 49 files end the search.
    bool hasNext = result->totalPages > 0 ? shown < result->totalPages
                                          : result->files->getSize() >= AminetSearchResult::pageSize;
    // A search that fits on one page gets no footer at all.
    if (result->page <= 1 && !hasNext) return;
    pagingBar->addChild(buildDivider());
    auto row = Vx::make<Vx::Uix::HStack>(12.0);
    row->growX = 1;
    row->growY = 0;
    if (result->page >= 2) {
        Ref<Vx::Uix::Label> prev = buildLinkLabel(VX_STR("< Prev"));
        // The page number is captured by value, so the link doesn't depend on the result staying
        // alive.
        prev->onClick = [this, shown](const Ref<Vx::Uix::View>& clicked) {
            Ref<Vx::Uix::View> keep = clicked;
            goToSearchPage(shown - 1);
            return true;
        };
        row->addChild(prev);
    }
    StringRef pageText = VX_STR("Page ") + viewNumber(shown);
    // Reads "Page 2 of 3" when the total is known and just "Page 2" otherwise.
    if (result->totalPages > 0) pageText = pageText + " of " + viewNumber(result->totalPages);
    auto pageLabel = Vx::make<Vx::Uix::Label>(pageText);
    pageLabel->textPen = textPen;
    pageLabel->backgroundPen = backgroundPen;
    pageLabel->setPadding(0.0, 1.0);
    row->addChild(pageLabel);
    if (hasNext) {
        Ref<Vx::Uix::Label> next = buildLinkLabel(VX_STR("Next >"));
        next->onClick = [this, shown](const Ref<Vx::Uix::View>& clicked) {
            Ref<Vx::Uix::View> keep = clicked;
            goToSearchPage(shown + 1);
            return true;
        };
        row->addChild(next);
    }
    pagingBar->addChild(row);
}

void AminetView::clearPaging() { pagingBar->removeChildren(); }

void AminetView::renderDetail(const Ref<AminetFileDetail>& detail) {
    VX_FRAME();
    // The scroll view has to be in the tree before the page is built, because resultStack is its
    // content and shows nowhere in list mode.
    useListMode(false);
    resultStack->removeChildren();
    clearPaging();
    setStatus(String::concat({nonNull(detail->path).get(), VX_STR("/").get(), nonNull(detail->name).get()}));
    Ref<Vx::Uix::Label> back = buildLinkLabel(VX_STR("< Back to results"));
    // The link is taken out of the tree by what its click shows; the handler keeps it alive.
    back->onClick = [this](const Ref<Vx::Uix::View>& clicked) {
        Ref<Vx::Uix::View> keep = clicked;
        returnToList();
        return true;
    };
    resultStack->addChild(back);
    // Copied so the download link can capture them by value and work after the detail object is
    // gone.
    StringRef path = nonNull(detail->path);
    StringRef name = nonNull(detail->name);
    Ref<Vx::Uix::Label> download = buildLinkLabel(VX_STR("Download ") + name);
    download->onClick = [this, path, name](const Ref<Vx::Uix::View>& clicked) {
        Ref<Vx::Uix::View> keep = clicked;
        downloadFile(path, name);
        return true;
    };
    resultStack->addChild(download);
    resultStack->addChild(buildDivider());
    addDetailField(VX_STR("Short"), detail->shortDescription);
    addDetailField(VX_STR("Author"), detail->author);
    addDetailField(VX_STR("Uploader"), detail->uploader);
    addDetailField(VX_STR("Type"), detail->fileType);
    addDetailField(VX_STR("Version"), detail->version);
    addDetailField(VX_STR("Architecture"), detail->architecture);
    addDetailField(VX_STR("Date"), detail->date);
    addDetailField(VX_STR("URL"), detail->url);
    // A number always gives a text, so this field shows even when the count is 0.
    addDetailField(VX_STR("Downloads"), viewNumber(detail->downloads));
    if (detail->readme && !detail->readme->isEmpty()) {
        resultStack->addChild(buildDivider());
        auto readme = Vx::make<Vx::Uix::WrappedTextView>();
        // Readmes can be very long, and wrapping has to measure the text, so a shortened form is
        // laid out.
        readme->setText(laidOutText(detail->readme));
        readme->textPen = textPen;
        readme->backgroundPen = backgroundPen;
        readme->setPadding(0.0, 2.0);
        readme->growX = 1;
        resultStack->addChild(readme);
    }
    relayout();
}

void AminetView::renderError(const StringRef& text) {
    VX_FRAME();
    useListMode(false);
    resultStack->removeChildren();
    // Page links belong to a list, and none is shown now. lastResult is kept all the same.
    clearPaging();
    setStatus(text);
    relayout();
}

void AminetView::useListMode(bool list) {
    VX_FRAME();
    // Adding a child that is already in the tree, or removing one that isn't, is avoided by this
    // early return.
    if (list == listMode) return;
    if (list) {
        removeChild(scroll);
        addChild(rowList);
    } else {
        removeChild(rowList);
        addChild(scroll);
    }
    // addChild appends, so the swapped-in area lands below the bar: search, status, bar, list.
    // Taking the bar out and adding it again restores search, status, list, bar.
    removeChild(pagingBar);
    addChild(pagingBar);
    listMode = list;
}

Ref<Vx::Uix::Separator> AminetView::buildDivider() {
    auto divider = Vx::make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
    divider->pen = borderPen;
    divider->thickness = 1.0;
    divider->setPadding(0.0, 4.0);
    divider->growX = 1;
    return divider;
}

// Only gives the label its link look; the caller sets onClick.
Ref<Vx::Uix::Label> AminetView::buildLinkLabel(const StringRef& text) {
    auto link = Vx::make<Vx::Uix::Label>(text);
    link->textPen = linkPen;
    link->backgroundPen = backgroundPen;
    // The toolkit's hover form: the hover pen becomes the link's background.
    link->hoverEnabled = true;
    link->hoverBackgroundPen = selectionPen;
    link->setPadding(0.0, 1.0);
    return link;
}

void AminetView::addDetailField(const StringRef& label, const StringRef& value) {
    // Values the reply didn't give take no line on the page.
    if (!value || value->isEmpty()) return;
    auto line = Vx::make<Vx::Uix::WrappedTextView>();
    line->setText(String::concat({nonNull(label).get(), VX_STR(": ").get(), laidOutText(value).get()}));
    line->textPen = textPen;
    line->backgroundPen = backgroundPen;
    line->setPadding(0.0, 1.0);
    line->growX = 1;
    resultStack->addChild(line);
}

AminetView::StringRef AminetView::laidOutText(const StringRef& text) {
    // Text within the limit is returned as it is, null included. Past this test the text is longer
    // than the limit, so reading the byte at the cut stays in range.
    if (!text || static_cast<uint32_t>(text->byteLength()) <= maxLaidOutBytes) return text;
    std::string_view bytes = text->view();
    // The cut moves back while it points at a UTF-8 continuation byte, so a character that
    // straddles the limit is left out whole. If the limit falls on the second byte of a two-byte
    // character, the cut moves back by 1.
    size_t cut = maxLaidOutBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut--;
    return String::fromUtf8(std::string(bytes.substr(0, cut)) + "...");
}

}  // namespace RiDir
