// RiDir::AminetView: the Aminet browser panel: a search field, a one-line status, the result
// area (a page of files in the recycling row list, one file's detail page, or nothing) and a
// paging footer.
//
// Every request goes to `arcfind` through the view's own bridge: the request raises the
// request generation on the main thread, the tool runs on the Aminet worker, and the outcome
// comes back as an AminetResultApplier posted to the window, which drops it unless its
// generation is still the newest. The view never waits for the tool. A new request ends the
// search, recent-uploads or detail request still running or queued (its outcome would be
// dropped anyway), so a hanging tool never holds the next one; a download always runs to its
// end. Main thread only, except the part of runFetchAsync after its await, which reads no view
// state.
//
// A detail page lays out at most maxLaidOutBytes of each text, with "..." after it: a readme of
// megabytes would hold the main thread on every layout and paint.
//
// renderList and the paint pass write timing lines to the bridge's log.
#pragma once

#include <cstdint>

#include "foundation/async/Awaitable.h"
#include "ide/aminet/AminetFileDetail.h"
#include "ide/aminet/AminetRowList.h"
#include "ide/aminet/AminetSearchResult.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/window/Window.h"

namespace RiDir {

class AminetView : public Vx::Uix::VStack {
    VX_OBJECT(AminetView, "RiDir.AminetView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The fetch kinds.
    static constexpr int32_t SEARCH = 1;
    static constexpr int32_t RECENT = 2;
    static constexpr int32_t DETAIL = 3;
    static constexpr int32_t DOWNLOAD = 4;

    // The most of a readme or a detail line that a detail page lays out.
    static constexpr uint32_t maxLaidOutBytes = 64 * 1024;

    explicit AminetView(const Vx::Ref<Settings>& settings);
    ~AminetView() override;

    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;
    void onDetach() override;
    void paintAll(Vx::Uix::Graphics& g) override;

    // User operations.
    void runSearch(const StringRef& text);
    void showRecent();
    void goToSearchPage(int32_t page);
    void showDetail(const StringRef& path, const StringRef& name);
    void downloadFile(const StringRef& path, const StringRef& name);
    void returnToList();

    // Requests.
    void spawnFetch(int32_t kind, const StringRef& first, const StringRef& second);
    Vx::Async::Awaitable<void> runFetchAsync(int32_t kind, StringRef first, StringRef second, int32_t generation,
                                             Vx::Ref<Vx::Uix::Window> window, Vx::Ref<ArcfindStop> stop = nullptr);
    // A decimal page number; 1 for anything else (empty, a sign, a blank, 0, an overflow).
    static int32_t parsePageArg(const StringRef& text);
    int32_t getRequestGen() const noexcept { return requestGen; }
    Vx::Uix::Window* getOwnerWindow() const;
    void setSearchBusy(bool busy);
    void setStatus(const StringRef& text);
    void relayout();
    void clearSearchFocusIfOutside(double x, double y);
    // Where a download of `name` goes: the download folder joined with the name.
    StringRef downloadDestination(const StringRef& name) const;

    // Outcomes, applied on the main thread.
    void applyListResult(const Vx::Ref<AminetSearchResult>& result, const StringRef& title);
    void applyDetailResult(const Vx::Ref<AminetFileDetail>& detail);
    void applyDownloadResult(const StringRef& name, const StringRef& savedPath, int32_t byteCount);
    void applyFetchError(const StringRef& message, int32_t kind);

    // Building and rendering.
    void buildBody();
    void restyleSearch();
    void restyleScrollbar();
    void renderList(const Vx::Ref<AminetSearchResult>& result, const StringRef& title);
    void renderDetail(const Vx::Ref<AminetFileDetail>& detail);
    void renderError(const StringRef& text);
    void useListMode(bool list);
    void buildPagingFooter(const Vx::Ref<AminetSearchResult>& result);
    void clearPaging();
    Vx::Ref<Vx::Uix::Separator> buildDivider();
    Vx::Ref<Vx::Uix::Label> buildLinkLabel(const StringRef& text);
    void addDetailField(const StringRef& label, const StringRef& value);
    // The text itself up to maxLaidOutBytes, else its first bytes to a character's end and "...".
    static StringRef laidOutText(const StringRef& text);

    Vx::Ref<Settings> settings;
    Vx::Ref<ArcfindBridge> client;
    int64_t layoutDoneAt = 0;
    bool firstPaintPending = false;
    int32_t requestGen = 0;
    // The stop of the newest search, recent-uploads or detail request; null once it is ended.
    Vx::Ref<ArcfindStop> lookupStop;
    Vx::Ref<Vx::Uix::TextField> searchField;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<Vx::Uix::VStack> resultStack;
    Vx::Ref<Vx::Uix::ScrollView> scroll;
    Vx::Ref<AminetRowList> rowList;
    bool listMode = false;
    Vx::Ref<Vx::Uix::VStack> pagingBar;
    Vx::Ref<Vx::Uix::MouseEventListener> mouseListener;
    Vx::Ref<AminetSearchResult> lastResult;
    StringRef lastTitle;
    StringRef lastQuery;
    bool initialLoadDone = false;
    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t mutedPen = 1;
    uint8_t linkPen = 1;
    uint8_t selectionPen = 0;
    uint8_t statusBgPen = 0;
    uint8_t searchBorderPen = 1;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;
};

// One request's outcome on its way to the main thread.
class AminetResultApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(AminetResultApplier, "RiDir.AminetResultApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    AminetResultApplier(const Vx::Ref<AminetView>& view, int32_t kind, int32_t generation, const StringRef& firstArg,
                        const StringRef& secondArg, const StringRef& title, const Vx::Ref<AminetSearchResult>& listResult,
                        const Vx::Ref<AminetFileDetail>& detail, int32_t byteCount, const StringRef& savedPath,
                        const StringRef& error);
    void run() override;

    Vx::Ref<AminetView> view;
    int32_t kind;
    int32_t generation;
    StringRef firstArg;
    StringRef secondArg;
    StringRef title;
    Vx::Ref<AminetSearchResult> listResult;
    Vx::Ref<AminetFileDetail> detail;
    int32_t byteCount;
    StringRef savedPath;
    StringRef error;
};

}  // namespace RiDir
