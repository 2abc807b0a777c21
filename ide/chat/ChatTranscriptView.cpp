/*
 * Shows a chat transcript of any length while holding widgets only for the stretch near the
 * viewport. Each row's text is cut into pieces, and each piece has a height, first estimated from
 * its character count and later measured from a laid out widget. A layout pass settles the width,
 * finds the run of pieces in reach, recycles and binds widgets, measures them, then places them.
 * The rows, their pieces and totalHeight must agree at every step, since scroll range, placement
 * and selection are all computed from them. Selection refers to pieces by index, so it outlives
 * the widgets that show them.
 */
#include "ide/chat/ChatTranscriptView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/LogLine.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Panel;
using Vx::Uix::View;
using Vx::Uix::WrappedTextView;

// pieceText gets a plain pointer back to this view, which the destructor has to clear.
ChatTranscriptView::ChatTranscriptView()
    : rows(make<Vx::Collections::List<Ref<ChatRow>>>()),
      pieces(make<Vx::Collections::List<Ref<ChatRowPiece>>>()),
      userPool(make<ViewList>()),
      assistantPool(make<ViewList>()),
      otherPool(make<ViewList>()),
      mountedViews(make<ViewList>()),
      mountedRows(make<Vx::Collections::List<int32_t>>()),
      mountedPieces(make<Vx::Collections::List<int32_t>>()),
      pieceText(make<PieceText>(this)) {}

// The selection group may still hold pieceText as its document after the view is gone. Without an
// owner it answers as an empty document instead of following a dangling pointer.
ChatTranscriptView::~ChatTranscriptView() { pieceText->owner = nullptr; }

int32_t ChatTranscriptView::PieceText::partCount() const { return owner ? owner->pieces->getSize() : 0; }

// The text comes from the piece and not from a widget, so a selection can reach across pieces that
// have no widget mounted at the moment.
Ref<String> ChatTranscriptView::PieceText::partText(int32_t part) const {
    return owner ? owner->pieces->get(part)->text : String::empty();
}

int32_t ChatTranscriptView::PieceText::joinAfter(int32_t part) const {
    return owner ? owner->pieces->get(part)->joinAfter : WrappedTextView::JOIN_NEWLINE;
}

// ---- Header and footer ---------------------------------------------------------------------

void ChatTranscriptView::setHeader(const ViewRef& view) {
    // The old header leaves the children before the new one enters. The new one starts hidden and
    // takes no height until showHeader(true); a null view just removes the header.
    if (header) removeChild(header);
    header = view;
    if (header) {
        header->visible = false;
        addChild(header);
    }
}

void ChatTranscriptView::setFooter(const ViewRef& view) {
    if (footer) removeChild(footer);
    footer = view;
    if (footer) {
        footer->visible = false;
        addChild(footer);
    }
}

namespace {
// Does nothing for a null view or one already in the wanted state. Otherwise the whole window is
// laid out again, because headerHeight and footerHeight feed minHeight and with it the extent
// being scrolled.
void showView(const Ref<View>& view, bool show, View* owner) {
    if (!view || view->visible == show) return;
    view->visible = show;
    if (Vx::Uix::Window* window = owner->getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}
}  // namespace

void ChatTranscriptView::showHeader(bool show) { showView(header, show, this); }
void ChatTranscriptView::showFooter(bool show) { showView(footer, show, this); }
bool ChatTranscriptView::isHeaderVisible() const { return header && header->visible; }
// The gap under the header counts as part of it, so a hidden header leaves no empty strip above
// the first row.
double ChatTranscriptView::headerHeight() { return header && header->visible ? header->minHeight() + rowGap : 0.0; }
double ChatTranscriptView::footerHeight() { return footer && footer->visible ? footer->minHeight() + rowGap : 0.0; }

// ---- Rows and estimates ----------------------------------------------------------------------

double ChatTranscriptView::contentWidth() const { return std::max(innerWidth(), 1.0); }

double ChatTranscriptView::lineHeight() const { return (font ? double(font->getSize()) : 8.0) + lineSpacing; }

// The width of the sample text divided by its length, kept until the font changes. The result is
// at least 1, so the estimates can divide by it.
double ChatTranscriptView::avgCharWidth() {
    if (cachedCharWidth > 0 && cachedCharWidthFont == font) return cachedCharWidth;
    double width = 6.0;
    Vx::Uix::Window* window = getWindow();
    if (font && window) {
        static const Ref<String> sample = String::fromUtf8(charWidthSample);
        double measured = window->calculateStringWidth(font, sample);
        if (measured > 0 && sample->length() > 0) width = measured / sample->length();
    }
    width = std::max(width, 1.0);
    cachedCharWidth = width;
    cachedCharWidthFont = font;
    return width;
}

namespace {

// The estimated lines of a text: each stretch between line feeds takes its UTF-16 units over
// the characters a line holds, at least one line (an empty stretch is one line).
int32_t estimatedLines(const String& text, double perLine) {
    int32_t lines = 0;
    // Adding 0.999 before the cast rounds up: with 40 characters a line, 100 units give int(3.499)
    // = 3 lines, while 80 units give int(2.999) = 2 and no spare line.
    auto close = [&](int32_t units) { lines += units == 0 ? 1 : std::max(1, int32_t(double(units) / perLine + 0.999)); };
    // Every byte that starts a code point counts its UTF-16 units (one unit a byte in a text
    // that is all ASCII); the loop has no branch, so it runs a vector at a time.
    bool ascii = text.isBytePath();
    auto unitsOf = [ascii](std::string_view stretch) {
        if (ascii) return int32_t(stretch.size());
        int32_t units = 0;
        for (char ch : stretch) {
            auto c = static_cast<unsigned char>(ch);
            // Continuation bytes (10xxxxxx) add nothing and every other byte adds one. A lead byte
            // from 0xF0 up adds one more, since a four-byte character takes two UTF-16 units: a
            // two-byte letter counts 1, an emoji of four bytes counts 2.
            units += int32_t((c & 0xC0) != 0x80) + int32_t(c >= 0xF0);
        }
        return units;
    };
    std::string_view bytes = text.view();
    size_t at = 0;
    for (size_t feed; (feed = bytes.find('\n', at)) != std::string_view::npos; at = feed + 1)
        close(unitsOf(bytes.substr(at, feed - at)));
    // What follows the last line feed is a line too, even when empty: "a\n" counts as two lines
    // and an empty text as one.
    close(unitsOf(bytes.substr(at)));
    return std::max(lines, 1);
}

// Where the piece that starts at `start` ends, where the next one starts and what lies
// between them. The cut goes at the last line feed of the piece's second half, else at its
// last space, else before the last character that still fits.
struct Cut {
    size_t end;
    size_t next;
    int32_t join;
};

// Every piece but the last holds at least half of the limit, so a long text cannot fall apart into
// many tiny pieces. With a limit of 10 and a start of 0, the search covers bytes 5 to 9; a line
// feed at 7 gives a piece of bytes 0 to 6 and the next start at 8. The separator is in neither
// piece, and `join` records what to put back when text is taken across the cut.
Cut cutAfter(std::string_view bytes, size_t start) {
    constexpr size_t most = ChatTranscriptView::pieceBytes;
    if (bytes.size() - start <= most) return {bytes.size(), bytes.size(), WrappedTextView::JOIN_NEWLINE};
    size_t floor = start + most / 2;
    std::string_view window = bytes.substr(floor, most - most / 2);
    size_t at = window.rfind('\n');
    if (at != std::string_view::npos) return {floor + at, floor + at + 1, WrappedTextView::JOIN_NEWLINE};
    at = window.rfind(' ');
    if (at != std::string_view::npos) return {floor + at, floor + at + 1, WrappedTextView::JOIN_SPACE};
    // bytes[cut] exists because more than `most` bytes were left. Stepping back over continuation
    // bytes keeps a UTF-8 character whole, and as nothing is dropped here the two pieces join with
    // nothing between them.
    size_t cut = start + most;
    while (cut > floor && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) cut--;
    return {cut, cut, WrappedTextView::JOIN_NONE};
}

}  // namespace

double ChatTranscriptView::estimateHeight(const Ref<ChatRow>& row, double width) {
    // A user's text wraps inside its bubble, so the widest bubble less its side padding replaces
    // the width passed in.
    if (row->isUser()) width = maxUserBubbleWidth - 2 * bubblePadding;
    double perLine = std::max(std::max(width, 8.0) / avgCharWidth(), 1.0);
    int32_t lines = estimatedLines(row->text ? *row->text : *String::empty(), perLine);
    double padding = row->isUser() ? bubbleVerticalPadding : plainVerticalPadding;
    return lines * lineHeight() + 2 * padding + rowGap;
}

// The first piece carries the row's gap and top padding, the last one the bottom padding, and a
// middle piece only its lines. Summed over a row this charges gap and padding once, however many
// pieces there are. bind sets the widget's padding by the same rule, so estimates and measured
// heights describe the same thing.
double ChatTranscriptView::estimatePiece(const Ref<ChatRowPiece>& piece, int32_t kind, double width) {
    bool user = kind == ChatRow::USER;
    if (user) width = maxUserBubbleWidth - 2 * bubblePadding;
    double perLine = std::max(std::max(width, 8.0) / avgCharWidth(), 1.0);
    int32_t lines = estimatedLines(*piece->text, perLine);
    double padding = user ? bubbleVerticalPadding : plainVerticalPadding;
    return lines * lineHeight() + (piece->first ? padding + rowGap : 0.0) + (piece->last ? padding : 0.0);
}

// Appends to the end of `pieces`, so it fits only the last row, and for a row being replaced only
// after its old pieces were removed. It sets the row's height but leaves totalHeight to the
// caller.
void ChatTranscriptView::addPiecesOf(int32_t index, double width, bool usable) {
    const Ref<ChatRow>& row = rows->get(index);
    row->firstPiece = pieces->getSize();
    double top = row->top;
    auto add = [&](const Ref<String>& text, bool first, bool last, int32_t join) {
        auto piece = make<ChatRowPiece>(index, text, first, last, join);
        piece->top = top;
        if (usable) {
            piece->height = estimatePiece(piece, row->kind, width);
            piece->estimateWidth = width;
        } else {
            // With no usable width yet, a single line's height stands in. No estimateWidth is
            // recorded for the piece, which leaves the real estimate to reflow once a width is
            // known.
            piece->height = lineHeight() + (first ? rowGap : 0.0);
        }
        top += piece->height;
        pieces->add(piece);
    };
    std::string_view bytes = row->text->view();
    // A text within the limit is shared with the row as it is; only longer ones are copied into
    // pieces.
    if (bytes.size() <= size_t(pieceBytes)) {
        add(row->text, true, true, WrappedTextView::JOIN_NEWLINE);
    } else {
        size_t start = 0;
        for (bool first = true;; first = false) {
            Cut cut = cutAfter(bytes, start);
            // Only the final cut reaches the end of the text, as any other ends at most pieceBytes
            // after its start with bytes still left over. The last piece joins with a line feed,
            // which separates this row from the next in selected text.
            bool last = cut.end == bytes.size();
            add(String::fromUtf8(bytes.substr(start, cut.end - start)), first, last,
                last ? WrappedTextView::JOIN_NEWLINE : cut.join);
            if (last) break;
            start = cut.next;
        }
    }
    row->pieceCount = pieces->getSize() - row->firstPiece;
    row->height = top - row->top;
    row->estimateWidth = usable ? width : -1.0;
    row->measured = false;
}

// Stacks the row under the present content; a null text becomes an empty row. No widget is made
// here: the next layout pass mounts the pieces if they are in reach.
void ChatTranscriptView::addRow(int32_t kind, const Ref<String>& text) {
    auto row = make<ChatRow>(kind, text ? text : String::empty());
    row->top = totalHeight;
    double w = std::max(innerWidth(), 1.0);
    rows->add(row);
    addPiecesOf(rows->getSize() - 1, w, w > minUsableWidth);
    totalHeight += row->height;
}

// Swaps the text of the last row and does nothing when there is none. The widgets have to go
// first: a piece index that stayed mounted would pass isBound in the next pass and keep showing
// the old text. The walk runs backwards because recycleMountedAt removes entries from the lists
// being walked.
void ChatTranscriptView::updateLastRow(const Ref<String>& text) {
    if (rows->getSize() == 0) return;
    int32_t index = rows->getSize() - 1;
    Ref<ChatRow> row = rows->get(index);
    // The row's widgets go back to their pools; the next layout mounts its new pieces.
    for (int32_t i = mountedRows->getSize() - 1; i >= 0; i--)
        if (mountedRows->get(i) == index) recycleMountedAt(i);
    while (pieces->getSize() > row->firstPiece) pieces->removeAt(pieces->getSize() - 1);
    double old = row->height;
    row->text = text ? text : String::empty();
    addPiecesOf(index, std::max(innerWidth(), 1.0), true);
    // No row lies below this one, so correcting the total by the difference is enough and nothing
    // needs restacking.
    totalHeight += row->height - old;
}

void ChatTranscriptView::clearRows() {
    // Must run before `rows` is replaced, because recycle looks up each row's kind there to choose
    // the pool.
    releaseAll();
    // What was selected was text of the rows that go.
    if (selectionGroup && selectionGroup->document.get() == pieceText.get()) selectionGroup->clearSelection();
    rows = make<Vx::Collections::List<Ref<ChatRow>>>();
    pieces = make<Vx::Collections::List<Ref<ChatRowPiece>>>();
    totalHeight = 0.0;
}

// ---- Width -----------------------------------------------------------------------------------

double ChatTranscriptView::rowWidth() const {
    // While a new width is still settling, rows go on being wrapped at the adopted one. Using the
    // current inner width here would measure pieces at a width their estimates were not made for.
    return layoutWidth > minUsableWidth ? layoutWidth : std::max(innerWidth(), 1.0);
}

// Decides when a changed width is worth re-estimating every row. The first usable width is adopted
// at once, as the rows have nothing better than placeholders. A later one must hold, either for
// widthSettleCount further layouts or for widthSettleMillis, so dragging a window edge does not
// reflow the transcript at each step.
void ChatTranscriptView::noteWidth(double x) {
    if (x == layoutWidth) return;
    if (layoutWidth <= minUsableWidth && x > minUsableWidth) {
        reflow(x);
        layoutWidth = x;
        pendingWidth = -1.0;
        pendingWidthCount = 0;
        pendingSinceMillis = -1;
        return;
    }
    // The first sight of a width sets the count to 0 and each repeat adds one. With
    // widthSettleCount at 2 the third layout in a row at that width adopts it; a different width
    // starts count and clock over.
    if (x == pendingWidth) {
        pendingWidthCount++;
        if (pendingWidthCount < widthSettleCount) return;
        adoptWidth(x);
        return;
    }
    pendingWidth = x;
    pendingWidthCount = 0;
    pendingSinceMillis = static_cast<int64_t>(Vx::Lang::Date::getMillis());
    // Layouts may stop coming once the width stands still, so the idle tick is what adopts it
    // then.
    if (Vx::Uix::Window* window = getWindow()) window->wantIdleTicks(this);
}

// Takes the width and ends the waiting. reflow ignores a width too narrow to use, but layoutWidth
// takes it all the same, so noteWidth will adopt the next usable width at once.
void ChatTranscriptView::adoptWidth(double x) {
    bool atBottom = isAtBottom();
    reflow(x);
    layoutWidth = x;
    pendingWidth = -1.0;
    pendingWidthCount = 0;
    pendingSinceMillis = -1;
    if (atBottom) requestRepaint();
}

// The time at which the pending width counts as settled, or -1 when none is pending.
int64_t ChatTranscriptView::nextIdleTickMillis() const {
    return pendingSinceMillis < 0 ? -1 : pendingSinceMillis + widthSettleMillis;
}

void ChatTranscriptView::onIdleTick() {
    if (pendingSinceMillis < 0) return;
    // A tick can come before the deadline, for instance when a newer width restarted the clock.
    if (static_cast<int64_t>(Vx::Lang::Date::getMillis()) < pendingSinceMillis + widthSettleMillis) return;
    // A width too narrow to wrap is taken as the third layout takes it: the rows keep their
    // estimates, and nothing waits any more.
    adoptWidth(pendingWidth);
    // The rows' new heights change what the scroll view holds: the window lays it all out.
    if (Vx::Uix::Window* window = getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}

// Pieces already estimated at this width keep their height, measured or not. The others fall back
// to an estimate and lose their measured mark, which makes layoutChildren measure them again when
// they come into reach.
void ChatTranscriptView::reflow(double width) {
    if (width <= minUsableWidth) return;
    for (int32_t i = 0; i < pieces->getSize(); i++) {
        const Ref<ChatRowPiece>& piece = pieces->get(i);
        if (piece->estimateWidth != width) {
            piece->height = estimatePiece(piece, rows->get(piece->row)->kind, width);
            piece->estimateWidth = width;
            piece->measured = false;
        }
    }
    for (int32_t i = 0; i < rows->getSize(); i++) rows->get(i)->estimateWidth = width;
    restackFrom(0);
}

// Recomputes tops and heights from row `from` to the end, trusting the rows above it. If that row
// starts at 100 with pieces of 40 and 30, the pieces stand at 100 and 140, its height is 70 and
// the next row starts at 170. A row counts as measured only when all its pieces are.
void ChatTranscriptView::restackFrom(int32_t from) {
    double top = 0.0;
    if (from > 0) top = rows->get(from - 1)->top + rows->get(from - 1)->height;
    for (int32_t r = from; r < rows->getSize(); r++) {
        const Ref<ChatRow>& row = rows->get(r);
        row->top = top;
        bool all = true;
        for (int32_t i = row->firstPiece; i < row->firstPiece + row->pieceCount; i++) {
            const Ref<ChatRowPiece>& piece = pieces->get(i);
            piece->top = top;
            top += piece->height;
            all = all && piece->measured;
        }
        row->height = top - row->top;
        row->measured = all;
    }
    totalHeight = top;
}

// Replaces a piece's estimate by its real height and moves everything below it.
void ChatTranscriptView::applyMeasured(int32_t index, double h) {
    const Ref<ChatRowPiece>& piece = pieces->get(index);
    double delta = h - piece->height;
    // An estimate that happens to be exact still goes on from here, so that the piece, and through
    // restackFrom its row, gets marked as measured.
    if (delta == 0 && piece->measured) return;
    piece->height = h;
    piece->measured = true;
    restackFrom(piece->row);
    // When the piece ends above the viewport, its change in height would push the text being read.
    // Scrolling by the same amount holds it still: a piece at 100 estimated at 60 and measured at
    // 80 ends at 180, so with the view at 500 the offset becomes 520.
    if (delta != 0 && scrollView && viewTop() >= piece->top + h) scrollView->adjustScrollY(delta);
}

// ---- Layout ----------------------------------------------------------------------------------

double ChatTranscriptView::minWidth() { return 0.0; }
// Counts every row, mounted or not, so the scroll range covers the whole transcript. It shifts a
// little as estimates give way to measured heights.
double ChatTranscriptView::minHeight() { return headerHeight() + totalHeight + footerHeight(); }

void ChatTranscriptView::paint(Vx::Uix::Graphics& g) {
    if (width <= 0 || height <= 0) return;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0, 0, width - 1, height - 1);
}

void ChatTranscriptView::layout(double newX, double newY, double newWidth, double newHeight) {
    ViewGroup::layout(newX, newY, newWidth, newHeight);
    // Comes before layoutChildren, since adopting a width can change all the heights by which that
    // pass picks its pieces.
    noteWidth(std::max(innerWidth(), 1.0));
    layoutChildren();
}

double ChatTranscriptView::viewTop() const { return scrollView ? scrollView->getScrollY() : 0.0; }

// Without a scroll view that has a height, the whole content counts as in view.
double ChatTranscriptView::viewHeight() const {
    return scrollView && scrollView->height > 0 ? scrollView->height : totalHeight;
}

void ChatTranscriptView::layoutChildren() {
    double top = viewTop();
    double H = viewHeight();
    // Lets onScrollOffsetChanged skip an offset this pass has already served.
    lastLayoutTop = top;
    double hh = headerHeight();
    double overscan = H >= 200 ? H : 200;
    // Piece tops are counted from below the header, scroll offsets from above it, hence the
    // subtraction. With an offset of 1000, a view of 600 and a header of 50, pieces touching 350
    // to 2150 are mounted, which is one extra screen on either side.
    double lo = top - hh - overscan;
    double hi = top + H - hh + overscan;
    int32_t first = -1;
    int32_t last = -1;
    // Pieces are stacked in order, so the span is one run: stop at the first piece past it.
    for (int32_t i = 0; i < pieces->getSize(); i++) {
        const Ref<ChatRowPiece>& piece = pieces->get(i);
        if (piece->top > hi) break;
        if (piece->top + piece->height >= lo) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) {
        releaseAll();
        return;
    }
    // Widgets out of reach are given back before any are taken, so the loop after this can reuse
    // them. The position advances only when nothing was removed, as a removal shifts the next
    // entry into the same place.
    for (int32_t i = 0; i < mountedPieces->getSize();) {
        int32_t index = mountedPieces->get(i);
        if (index < first || index > last)
            recycleMountedAt(i);
        else
            i++;
    }
    for (int32_t index = first; index <= last; index++) {
        if (isBound(index)) continue;
        int32_t row = pieces->get(index)->row;
        ViewRef view = acquire(rows->get(row)->kind);
        bind(view, index);
        // The three lists run in parallel, one entry per mounted widget. New entries go to the
        // end, so they are not in piece order after scrolling up.
        mountedViews->add(view);
        mountedRows->add(row);
        mountedPieces->add(index);
    }
    double w = rowWidth();
    auto gapOf = [](const Ref<ChatRowPiece>& piece) { return piece->first ? rowGap : 0.0; };
    for (int32_t i = 0; i < mountedViews->getSize(); i++) {
        int32_t index = mountedPieces->get(i);
        const Ref<ChatRowPiece>& piece = pieces->get(index);
        if (piece->measured) continue;
        const ViewRef& view = mountedViews->get(i);
        double gap = gapOf(piece);
        // Laying the widget out at the row width wraps its text; only then does minHeight give the
        // true height. The gap above a row is not part of the widget, so it is taken off before
        // and added back after.
        view->layout(0, 0, w, std::max(piece->height - gap, 0.0));
        applyMeasured(index, view->minHeight() + gap);
    }
    double headerSpace = headerHeight();
    // Placing waits until all measuring is done, because each measured height can move the pieces
    // after it.
    for (int32_t i = 0; i < mountedViews->getSize(); i++) {
        const Ref<ChatRowPiece>& piece = pieces->get(mountedPieces->get(i));
        const ViewRef& view = mountedViews->get(i);
        double gap = gapOf(piece);
        double y = headerSpace + piece->top + gap;
        double h = std::max(piece->height - gap, 0.0);
        if (view->y != y || view->height != h) needsResync = true;
        view->layout(0, y, w, h);
    }
    double full = std::max(innerWidth(), 1.0);
    if (header && header->visible) {
        double h = header->minHeight();
        if (header->y != 0 || header->height != h) needsResync = true;
        header->layout(0, 0, full, h);
    }
    if (footer && footer->visible) {
        // The footer stands one gap below the last row, the same gap that footerHeight includes.
        double y = headerSpace + totalHeight + rowGap;
        double h = footer->minHeight();
        if (footer->y != y || footer->height != h) needsResync = true;
        footer->layout(0, y, full, h);
    }
    if (needsResync) {
        // Cleared before the calls, so a change noted while they run is kept for the next pass.
        needsResync = false;
        resyncSelectionGroup();
        if (scrollView) scrollView->requestRepaintTree();
        requestRepaintTree();
    }
}

// ---- Pools -----------------------------------------------------------------------------------

Ref<ChatTranscriptView::ViewList>& ChatTranscriptView::poolFor(int32_t kind) {
    // The pools are separate because a user's row is built as a bubble inside a stack, while the
    // other kinds are a bare text widget.
    if (kind == ChatRow::USER) return userPool;
    if (kind == ChatRow::ASSISTANT) return assistantPool;
    return otherPool;
}

// A pooled widget is still a child of this view and merely hidden, so addChild runs once, when the
// widget is created.
ChatTranscriptView::ViewRef ChatTranscriptView::acquire(int32_t kind) {
    Ref<ViewList>& pool = poolFor(kind);
    if (pool->getSize() == 0) {
        ViewRef view = createRow(kind);
        addChild(view);
        return view;
    }
    return pool->removeAt(pool->getSize() - 1);
}

// For a user's row the growing spacer takes the free width and pushes the bubble to the right
// edge. textOf and the casts of the text's parent to Panel rely on this nesting, so a change to it
// has to be made there too.
ChatTranscriptView::ViewRef ChatTranscriptView::createRow(int32_t kind) {
    auto text = make<WrappedTextView>();
    text->font = font;
    text->selectionBackgroundPen = selectionPen;
    text->lineSpacing = lineSpacing;
    if (kind == ChatRow::USER) {
        auto row = make<Vx::Uix::HStack>(0.0);
        row->growX = 1;
        auto spacer = make<View>();
        spacer->growX = 1;
        auto bubble = make<Panel>();
        bubble->growX = 0;
        bubble->drawBorder = false;
        bubble->setPadding(0.0);
        bubble->backgroundPen = bubblePen;
        text->textPen = userTextPen;
        text->backgroundPen = bubblePen;
        text->setPadding(bubblePadding, bubbleVerticalPadding);
        bubble->setChild(text);
        row->addChild(spacer);
        row->addChild(bubble);
        return row;
    }
    text->growX = 1;
    text->textPen = kind == ChatRow::ASSISTANT ? assistantTextPen : systemTextPen;
    text->backgroundPen = rowBackgroundPen;
    text->setPadding(0.0, plainVerticalPadding);
    return text;
}

// A reused widget still carries the state of its last piece, so whatever depends on the piece or
// its row is set again here: text, padding, join, pen and bubble width.
void ChatTranscriptView::bind(const ViewRef& view, int32_t index) {
    view->visible = true;
    WrappedTextView* text = textOf(view.get());
    if (!text) return;
    const Ref<ChatRowPiece>& piece = pieces->get(index);
    const Ref<ChatRow>& row = rows->get(piece->row);
    // The pass lays the widget out right after this: a new text is wrapped there, once, and
    // not first at the width the widget had in its pool.
    if (!text->text->equals(piece->text.get())) text->wrapWidth = -1.0;
    text->setText(piece->text);
    double padding = row->isUser() ? bubbleVerticalPadding : plainVerticalPadding;
    // Padding only at the outer ends of the row lets the pieces of a long message meet without a
    // visible seam.
    text->padding->top = piece->first ? padding : 0.0;
    text->padding->bottom = piece->last ? padding : 0.0;
    text->joinAfter = piece->joinAfter;
    if (row->isUser()) {
        text->textPen = userTextPen;
        // The pieces of one long message share the widest bubble, so they read as one.
        if (auto* bubble = dynamic_cast<Panel*>(text->parentView))
            bubble->preferredWidth = row->pieceCount > 1 ? maxUserBubbleWidth : bubbleWidthFor(row->text);
    } else {
        text->textPen = row->kind == ChatRow::ASSISTANT ? assistantTextPen : systemTextPen;
    }
    if (selectionGroup) text->selectionGroup = selectionGroup;
    needsResync = true;
}

// The text's width plus the padding on both sides, held between the smallest and the widest
// bubble: with a padding of 10, a text 100 wide asks for 120. Without a font or window to measure
// with, it is the widest.
double ChatTranscriptView::bubbleWidthFor(const Ref<String>& text) {
    double width = maxUserBubbleWidth;
    Vx::Uix::Window* window = getWindow();
    if (font && window) width = std::min(width, window->calculateStringWidth(font, text) + 2 * bubblePadding);
    return std::max(width, minUserBubbleWidth);
}

// `index` is a row index, not a piece index. Where it names no row, the widget's shape decides: a
// bare text goes to the assistant pool, anything else to the user pool.
void ChatTranscriptView::recycle(const ViewRef& view, int32_t index) {
    needsResync = true;
    view->visible = false;
    if (WrappedTextView* text = textOf(view.get())) text->groupIndex = -1;
    if (index >= 0 && index < rows->getSize()) poolFor(rows->get(index)->kind)->add(view);
    else if (dynamic_cast<WrappedTextView*>(view.get())) assistantPool->add(view);
    else userPool->add(view);
}

void ChatTranscriptView::releaseAll() {
    for (int32_t i = 0; i < mountedViews->getSize(); i++) recycle(mountedViews->get(i), mountedRows->get(i));
    mountedViews = make<ViewList>();
    mountedRows = make<Vx::Collections::List<int32_t>>();
    mountedPieces = make<Vx::Collections::List<int32_t>>();
}

// Removes the same position from all three lists to keep them parallel; later entries move down by
// one.
void ChatTranscriptView::recycleMountedAt(int32_t position) {
    recycle(mountedViews->get(position), mountedRows->get(position));
    mountedViews->removeAt(position);
    mountedRows->removeAt(position);
    mountedPieces->removeAt(position);
}

bool ChatTranscriptView::isBound(int32_t index) const {
    for (int32_t i = 0; i < mountedPieces->getSize(); i++)
        if (mountedPieces->get(i) == index) return true;
    return false;
}

// Finds the text widget at any depth. In a user's row the stack is searched child by child: the
// spacer yields nothing, then the bubble's panel hands over its child.
WrappedTextView* ChatTranscriptView::textOf(View* view) {
    if (!view) return nullptr;
    if (auto* text = dynamic_cast<WrappedTextView*>(view)) return text;
    if (auto* panel = dynamic_cast<Panel*>(view)) return dynamic_cast<WrappedTextView*>(panel->getChild().get());
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren())
            if (WrappedTextView* found = textOf(child.get())) return found;
    }
    return nullptr;
}

// ---- Styling ---------------------------------------------------------------------------------

void ChatTranscriptView::applyPens(const ViewRef& view) {
    WrappedTextView* text = textOf(view.get());
    if (!text) return;
    text->font = font;
    text->selectionBackgroundPen = selectionPen;
    // A Panel as the text's parent is what tells a user's bubble from a plain row.
    if (auto* bubble = dynamic_cast<Panel*>(text->parentView)) {
        text->backgroundPen = bubblePen;
        bubble->backgroundPen = bubblePen;
        text->textPen = userTextPen;
    } else {
        text->backgroundPen = rowBackgroundPen;
    }
}

void ChatTranscriptView::restylePool(const Ref<ViewList>& pool) {
    for (int32_t i = 0; i < pool->getSize(); i++) applyPens(pool->get(i));
}

// Pooled widgets are restyled along with the mounted ones, because bind does not set the font, the
// selection pen or the background again when one is reused.
void ChatTranscriptView::restyleRows() {
    for (int32_t i = 0; i < mountedViews->getSize(); i++) applyPens(mountedViews->get(i));
    restylePool(userPool);
    restylePool(assistantPool);
    restylePool(otherPool);
    requestRepaintTree();
}

// ---- Scrolling -------------------------------------------------------------------------------

bool ChatTranscriptView::isAtBottom() {
    if (!scrollView) return true;
    double end = headerHeight() + totalHeight + footerHeight() - scrollView->height;
    if (end < 0) return true;
    return scrollView->getScrollY() >= end - 1;
}

void ChatTranscriptView::scrollToBottom() {
    if (!scrollView) return;
    double end = headerHeight() + totalHeight + footerHeight() - scrollView->height;
    // scrollByPixels takes a distance, so the present offset is subtracted from the target. The
    // target is 0 when everything fits.
    scrollView->scrollByPixels(std::max(end, 0.0) - scrollView->getScrollY());
}

void ChatTranscriptView::onScrollOffsetChanged(double offset) {
    if (offset == lastLayoutTop) return;
    // Runs before isAtBottom is asked, since measuring newly mounted pieces can change the total
    // height it compares with.
    layoutChildren();
    if (isAtBottom()) dbgExtent("bottom");
    requestRepaintTree();
}

void ChatTranscriptView::resyncSelectionGroup() {
    if (!selectionGroup) return;
    // The selection is kept in the pieces' text: only the views that show them change.
    selectionGroup->document = pieceText;
    // Registrations from the last pass may belong to widgets that now show another piece or sit in
    // a pool, so all are dropped and the mounted ones registered anew.
    selectionGroup->forgetViews();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < mountedPieces->getSize(); i++) order.push_back(mountedPieces->get(i));
    // The mounted lists are in order of mounting, so the indices are sorted to register the
    // widgets from top to bottom. The index passed along is the piece's, the same number pieceText
    // uses for its parts.
    std::sort(order.begin(), order.end());
    for (int32_t index : order)
        for (int32_t i = 0; i < mountedPieces->getSize(); i++)
            if (mountedPieces->get(i) == index) {
                if (WrappedTextView* text = textOf(mountedViews->get(i).get()))
                    selectionGroup->registerView(Ref<WrappedTextView>(text), index);
                break;
            }
}

// The distance from the top of the highest mounted piece to the bottom of the lowest, or 0 with
// none mounted.
double ChatTranscriptView::mountedSpan() const {
    if (mountedPieces->getSize() == 0) return 0.0;
    double lo = 1e300;
    double hi = -1e300;
    for (int32_t i = 0; i < mountedPieces->getSize(); i++) {
        const Ref<ChatRowPiece>& piece = pieces->get(mountedPieces->get(i));
        lo = std::min(lo, piece->top);
        hi = std::max(hi, piece->top + piece->height);
    }
    return hi - lo;
}

namespace {
std::string number(double value) {
    // Whole values print with one decimal, 12 as "12.0"; others go through %g with six significant
    // digits, 1234.567 as "1234.57". The bound keeps the cast within int64_t, and infinities fall
    // through to %g.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(int64_t(value)) + ".0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
}  // namespace

void ChatTranscriptView::dbgExtent(const char* tag) {
    if (!scrollView) return;
    int32_t measuredRows = 0;
    for (int32_t i = 0; i < rows->getSize(); i++) measuredRows += rows->get(i)->measured ? 1 : 0;
    double content = headerHeight() + totalHeight + footerHeight();
    // Where the last row ends; while the stack is consistent this equals totalHeight, which the
    // line prints beside it.
    double lastEnd = rows->getSize() ? rows->get(rows->getSize() - 1)->top + rows->get(rows->getSize() - 1)->height : 0.0;
    std::string line = std::string("[ext] ") + tag + " scrollY=" + number(scrollView->getScrollY()) +
                       " maxY=" + number(std::max(content - scrollView->height, 0.0)) +
                       " svH=" + number(scrollView->height) + " content=" + number(content) +
                       " total=" + number(totalHeight) + " lastRowEnd=" + number(lastEnd) +
                       " hdr=" + number(headerHeight()) + " ftr=" + number(footerHeight()) +
                       " rows=" + std::to_string(rows->getSize()) + " meas=" + std::to_string(measuredRows) +
                       " est=" + std::to_string(rows->getSize() - measuredRows) +
                       " mounted=" + std::to_string(mountedViews->getSize()) + " covers=" + number(mountedSpan());
    Vx::Lang::LogLine::print(String::fromUtf8(line));
}

}  // namespace RiDir
