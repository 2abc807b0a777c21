// Vx::Uix::TextSelectionGroup: one mouse selection across several stacked WrappedTextViews.
//
// The member views, registered top to bottom, act as one document: a drag that starts in one
// continues into the views above and below it, the scroll view that holds them scrolls while
// the pointer is in a band along its top or bottom edge, each view paints its own part of the
// selection (rangeFor), and copying joins the parts with line breaks (or with what a part's
// join names, where its owner cut one text over several views). The drag is followed through
// a window-wide mouse listener made on the first press; it stays on that window, and holds
// the group, for as long as the window lives.
//
// The selection is kept in the text, not in the views: each end is a part and an offset in
// UTF-16 units of that part's text. The parts are the registered views' texts, in order, or,
// where the owner shows only the parts near its viewport (the chat transcript), those of its
// TextSelectionDocument, whose views are registered with the part they show. So a selection
// outlives the views that showed it: select all covers every part, a drag goes on across parts
// mounted while it scrolls, and a copy is the parts' own text between the two ends, spaces and
// indentation as they are, whatever a view's wrapping made of them.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/editor/TextSelRange.h"
#include "toolkit/text/TextSelectionDocument.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"

namespace Vx::Uix {

class Window;

class TextSelectionGroup : public Lang::Object {
    VX_OBJECT(TextSelectionGroup, "Vx.Uix.TextSelectionGroup", Lang::Object)
public:
    static constexpr double AUTO_SCROLL_MARGIN = 26.0;
    static constexpr double AUTO_SCROLL_STEP = 26.0;

    TextSelectionGroup();

    Ref<Collections::List<Ref<WrappedTextView>>> views;
    // The text the parts come from; null: the registered views, part i being views[i].
    Ref<TextSelectionDocument> document;
    // The ends of the selection: a part and an offset in its text; -1 parts for none.
    int32_t anchorPart = -1;
    int32_t anchorOffset = 0;
    int32_t endPart = -1;
    int32_t endOffset = 0;
    bool dragging = false;
    // The parts last repainted as selected; -1 means none.
    int32_t paintedFrom = -1;
    int32_t paintedTo = -1;
    // The window the listener was added to and the listener; both are the window's, which
    // keeps the listener (and through it the group) for its life.
    Window* window = nullptr;
    MouseEventListener* listener = nullptr;
    Ref<ScrollView> scrollView;

    void reset();
    // Forgets the registered views and keeps the selection, for an owner that mounts other
    // views for the same parts.
    void forgetViews();
    // Appends the view (again, when it is already listed) and gives it its part: the next
    // index without a document, else `part`. The operation's own name, `register`, is a
    // reserved word of C++.
    void registerView(const Ref<WrappedTextView>& view);
    void registerView(const Ref<WrappedTextView>& view, int32_t part);
    void clearSelection();
    int32_t partCount() const;
    Ref<Lang::String> partText(int32_t part) const;
    int32_t joinAfter(int32_t part) const;
    // The part the view shows, or -1.
    int32_t indexOf(const WrappedTextView* view) const;
    void repaintRange(int32_t from, int32_t to);
    void beginAt(WrappedTextView* view, int32_t line, int32_t col, Window* inWindow);
    void ensureWindowListener(Window* inWindow);
    void onWindowMouse(const Ref<MouseEvent>& event);
    bool autoScroll(double wy);
    bool updateEndFromWindow(double wx, double wy);
    bool extendTo(const Ref<WrappedTextView>& view, int32_t line, int32_t col);
    void finish() noexcept { dragging = false; }
    void selectAll();
    bool hasSelection() const;
    bool anchorIsStart() const;
    Ref<TextSelRange> rangeFor(const WrappedTextView* view) const;
    // The text between the two ends, read from the parts.
    Ref<Lang::String> selectedText() const;
    void copySelectionToClipboard(Window* target);

private:
    // Shows a changed selection at once: through the scroll view, else the window.
    void showNow();
};

}  // namespace Vx::Uix
