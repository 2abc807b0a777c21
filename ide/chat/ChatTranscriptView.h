// RiDir::ChatTranscriptView: the chat panel's message list, the scroll view's direct child.
//
// Every message is a light ChatRow; real widgets exist only for the rows within the viewport
// and one viewport (at least 200 pixels) above and below it, recycled through one pool per
// row kind, so a session of any length costs a screenful of widgets. A row's height is
// estimated from its character count until its widget is laid out; the measured height then
// restacks the rows below, and when the row lies above the viewport the scroll offset moves
// by the same amount, which keeps what the user reads in place. A new width is adopted only
// once three layouts in a row have seen it (a resize drag does not re-estimate every step), or
// when it has stood for widthSettleMillis without them: the last width of a resize, or the one
// a scroll bar leaves when it comes or goes, is often seen by one or two layouts only, and the
// rows would keep the old width (text under the bar, bubbles cut off) until something else
// laid the window out; the idle tick adopts it and lays the window out.
// A layout at the width already adopted wraps nothing again: a mounted widget keeps its
// wrapped lines, and only a new width (or a new text) measures anew.
//
// The unit that gets a widget is a piece of a row (ChatRowPiece): a message of up to
// pieceBytes is one piece, a longer one several, so a reply of megabytes is wrapped only
// where it is in sight, and its first layout, a resize and every layout after cost about what
// a screenful of text costs. The pieces of one row show as one text (no gap or padding
// between them), and a copy across them gives back the row's text.
//
// The transcript is its selection group's document: the parts are the pieces, in display
// order, joined as the rows' text was cut, and rows are joined by line breaks. The mounted
// pieces' text views are registered top to bottom with their piece, so one drag selects across
// messages and goes on while pieces mount and unmount under it, and select all and copy give
// the whole text of the rows they cover, read from the rows rather than from the views.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "ide/chat/ChatRow.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/ViewGroup.h"

#include "toolkit/controls/ScrollView.h"
#include "toolkit/text/TextSelectionDocument.h"
#include "toolkit/text/TextSelectionGroup.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

class ChatTranscriptView : public Vx::Uix::ViewGroup {
    VX_OBJECT(ChatTranscriptView, "RiDir.ChatTranscriptView", Vx::Uix::ViewGroup)
public:
    using ViewRef = Vx::Ref<Vx::Uix::View>;
    using ViewList = Vx::Collections::List<ViewRef>;

    static constexpr int32_t widthSettleCount = 2;
    static constexpr int64_t widthSettleMillis = 100;
    static constexpr double minUsableWidth = 8.0;
    static constexpr double rowGap = 6.0;
    static constexpr double lineSpacing = 2.0;
    static constexpr double bubblePadding = 8.0;
    static constexpr double bubbleVerticalPadding = 4.0;
    static constexpr double maxUserBubbleWidth = 230.0;
    static constexpr double minUserBubbleWidth = 40.0;
    static constexpr double plainVerticalPadding = 2.0;
    // The longest text one widget shows; wrapping it costs a fraction of a frame.
    static constexpr int32_t pieceBytes = 16384;
    static inline const char* const charWidthSample =
        "the quick brown fox jumps over the lazy dog ETAOIN SHRDLU 0123456789 ,.;:()";

    ChatTranscriptView();
    ~ChatTranscriptView() override;

    void setHeader(const ViewRef& view);
    void setFooter(const ViewRef& view);
    void showHeader(bool show);
    void showFooter(bool show);
    bool isHeaderVisible() const;
    double headerHeight();
    double footerHeight();

    // The caller lays the transcript out again (through its scroll view) to show a change.
    void addRow(int32_t kind, const Vx::Ref<Vx::Lang::String>& text);
    void updateLastRow(const Vx::Ref<Vx::Lang::String>& text);
    void clearRows();
    int32_t rowCount() const { return rows->getSize(); }
    bool isAtBottom();
    void scrollToBottom();
    void restyleRows();
    double contentWidth() const;

    double minWidth() override;
    double minHeight() override;
    void paint(Vx::Uix::Graphics& g) override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    void layoutChildren() override;
    void onScrollOffsetChanged(double offset) override;
    void onIdleTick() override;
    int64_t nextIdleTickMillis() const override;

    double estimateHeight(const Vx::Ref<ChatRow>& row, double width);
    double estimatePiece(const Vx::Ref<ChatRowPiece>& piece, int32_t kind, double width);
    double lineHeight() const;
    double avgCharWidth();
    double rowWidth() const;
    void noteWidth(double width);
    void adoptWidth(double width);
    void reflow(double width);
    // `index` is a piece's index in `pieces`.
    void applyMeasured(int32_t index, double height);
    double viewTop() const;
    double viewHeight() const;
    Vx::Ref<ViewList>& poolFor(int32_t kind);
    ViewRef acquire(int32_t kind);
    ViewRef createRow(int32_t kind);
    // `index` is a piece's index; recycle takes the index of the piece's row.
    void bind(const ViewRef& view, int32_t index);
    void recycle(const ViewRef& view, int32_t index);
    void releaseAll();
    bool isBound(int32_t index) const;
    static Vx::Uix::WrappedTextView* textOf(Vx::Uix::View* view);
    double bubbleWidthFor(const Vx::Ref<Vx::Lang::String>& text);
    void applyPens(const ViewRef& view);
    void restylePool(const Vx::Ref<ViewList>& pool);
    void resyncSelectionGroup();
    double mountedSpan() const;
    void dbgExtent(const char* tag);

    Vx::Ref<Vx::Collections::List<Vx::Ref<ChatRow>>> rows;
    // Every row's pieces, in display order.
    Vx::Ref<Vx::Collections::List<Vx::Ref<ChatRowPiece>>> pieces;
    double totalHeight = 0.0;
    // Plain links: the chat panel owns the scroll view (which holds this transcript) and the
    // selection group.
    Vx::Uix::ScrollView* scrollView = nullptr;
    double lastLayoutTop = -1.0;
    Vx::Ref<ViewList> userPool;
    Vx::Ref<ViewList> assistantPool;
    Vx::Ref<ViewList> otherPool;
    Vx::Ref<ViewList> mountedViews;
    // The row index and the piece index of each entry of mountedViews (same positions).
    Vx::Ref<Vx::Collections::List<int32_t>> mountedRows;
    Vx::Ref<Vx::Collections::List<int32_t>> mountedPieces;
    bool needsResync = false;
    double layoutWidth = -1.0;
    double pendingWidth = -1.0;
    int32_t pendingWidthCount = 0;
    // When pendingWidth was first seen (Date::getMillis); -1 while none waits.
    int64_t pendingSinceMillis = -1;
    Vx::Ref<Vx::Uix::Font> font;
    uint8_t userTextPen = 1;
    uint8_t assistantTextPen = 1;
    uint8_t systemTextPen = 1;
    uint8_t bubblePen = 1;
    uint8_t backgroundPen = 0;
    uint8_t rowBackgroundPen = 0;
    double cachedCharWidth = -1.0;
    Vx::Ref<Vx::Uix::Font> cachedCharWidthFont;
    ViewRef footer;
    ViewRef header;
    uint8_t selectionPen = 1;
    Vx::Uix::TextSelectionGroup* selectionGroup = nullptr;

private:
    // The pieces as the selection group's parts; it outlives the transcript in the group,
    // which then finds no parts.
    class PieceText : public Vx::Uix::TextSelectionDocument {
        VX_OBJECT(PieceText, "RiDir.ChatTranscriptView.PieceText", Vx::Uix::TextSelectionDocument)
    public:
        explicit PieceText(ChatTranscriptView* owner) : owner(owner) {}
        int32_t partCount() const override;
        Vx::Ref<Vx::Lang::String> partText(int32_t part) const override;
        int32_t joinAfter(int32_t part) const override;
        ChatTranscriptView* owner;
    };
    Vx::Ref<PieceText> pieceText;

    // Cuts the text of rows->get(index) into its pieces, appended to `pieces`, estimated at
    // `width` (at one line each when no usable width is known), and sets the row's geometry.
    void addPiecesOf(int32_t index, double width, bool usable);
    // Restacks pieces and rows from the piece at `from` on, after a height changed there.
    void restackFrom(int32_t from);
    void recycleMountedAt(int32_t position);
};

}  // namespace RiDir
