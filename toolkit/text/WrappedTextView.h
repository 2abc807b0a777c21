// Vx::Uix::WrappedTextView: read-only multi-line text, wrapped to the view's content width.
//
// The view holds the text set with its line ends and control characters made plain
// (shownText): what a program printed (ssh ends its lines with CR LF, a progress line with a
// lone CR) shows as the lines it meant, never with a box for a character the font has no
// glyph for. That text is cut into paragraphs at line feeds and each paragraph is wrapped at
// spaces (U+0020 only; runs of spaces, leading and trailing ones disappear), a word wider than the
// view being split wherever it stops fitting. Every wrapped line records what separated it
// from the next in the text (a join kind), so a copied selection rebuilds the text: a space at
// a soft wrap, nothing inside a split word, a line feed at a paragraph end. The view has no
// scrolling of its own; its height follows its wrapped lines.
//
// A view selects with the mouse on its own, or, as a member of a TextSelectionGroup, hands
// presses and the copy and select-all keys to the group and paints the part of the group's
// selection that the group gives it.
//
// Columns count UTF-16 units of a wrapped line. Wrapping never splits a surrogate pair, hit
// testing answers only columns on character boundaries, and painting and copying move stale
// columns (left from an earlier text or width) back to a boundary and clamp stale lines to the
// wrapped ones, so text outside the Basic Multilingual Plane never makes them fail.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "foundation/lang/StringBuilder.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Graphics;
class TextSelectionGroup;
class Window;

class WrappedTextView : public View {
    VX_OBJECT(WrappedTextView, "Vx.Uix.WrappedTextView", View)
public:
    using Lines = Collections::List<Ref<Lang::String>>;
    using Joins = Collections::List<int32_t>;
    // Measures a text in pixels.
    using Measure = Lang::Function<double(const Ref<Lang::String>&)>;

    // Join kinds: what separated a wrapped line from the next one in the text.
    static constexpr int32_t JOIN_NEWLINE = 0;
    static constexpr int32_t JOIN_SPACE = 1;
    static constexpr int32_t JOIN_NONE = 2;

    // When 0 or more, views made afterwards take the low 8 bits as their selection pens.
    static int32_t defaultSelectionBackgroundPen;
    static int32_t defaultSelectionTextPen;

    WrappedTextView();

    // The text as the view holds and shows it: CR LF and a lone CR become LF, a tab a space,
    // and every other control character (C0, DEL, C1) is left out. The text itself when it
    // holds none; a null text is empty.
    static Ref<Lang::String> shownText(const Ref<Lang::String>& value);

    Ref<Lang::String> text;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    bool opaque = true;
    Ref<Lang::String> paintedText;
    double paintedWidth = 0.0;
    Ref<Font> font;
    double lineSpacing = 0.0;
    Ref<Lines> cachedLines;
    Ref<Joins> joins;
    double wrapWidth = -1.0;
    bool selectable = true;
    uint8_t selectionBackgroundPen = 7;
    uint8_t selectionTextPen = 1;
    int32_t anchorLine = -1;
    int32_t anchorCol = -1;
    int32_t endLine = -1;
    int32_t endCol = -1;
    bool dragging = false;
    // The shared selection the view belongs to. Not owned: the group lists its views, and the
    // owner that made the group keeps it alive as long as its views.
    TextSelectionGroup* selectionGroup = nullptr;
    int32_t groupIndex = -1;
    // The join kind that a group's copy puts between this view's text and the next view's: a
    // line break, unless the owner shows one text in several views and cut it at a space or
    // inside a word.
    int32_t joinAfter = JOIN_NEWLINE;

    // Holds shownText(value); a null text counts as "", an equal text changes nothing. A view
    // that is shown wraps the new text at once and has its container lay it out again when its
    // height changes.
    void setText(const Ref<Lang::String>& value);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
    bool isOpaque() override;
    bool isFocusable() override;
    void layout(double newX, double newY, double newWidth, double newHeight) override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    // Ctrl+A and Ctrl+C are the view's own.
    bool claimsControlKey(int32_t code, int32_t character) override;
    // The Edit menu's Copy and Select All do what Ctrl+C and Ctrl+A do, in the group too.
    bool canCopy() override;
    bool canSelectAll() override;
    bool editCopy() override;
    bool editSelectAll() override;

    Ref<Font> getUsedFont() const;
    double fontHeight() const;
    void rewrap(double newWidth);
    Ref<Lines> wrapText(const Ref<Lang::String>& value, const Ref<Joins>& lineJoins, double maxWidth);
    void wrapParagraph(Window& window, const Ref<Font>& used, const Ref<Lang::String>& paragraph,
                       const Ref<Lines>& lines, const Ref<Joins>& lineJoins, double maxWidth);
    Ref<Lang::String> splitLongWord(Window& window, const Ref<Font>& used,
                                    const Ref<Lang::String>& word, const Ref<Lines>& lines,
                                    const Ref<Joins>& lineJoins, double maxWidth);
    // The wrapping rules over any measure (the view's forms measure through the window).
    static void wrapParagraphWith(const Measure& measure, const Ref<Lang::String>& paragraph,
                                  const Ref<Lines>& lines, const Ref<Joins>& lineJoins,
                                  double maxWidth);
    static Ref<Lang::String> splitLongWordWith(const Measure& measure, const Ref<Lang::String>& word,
                                               const Ref<Lines>& lines, const Ref<Joins>& lineJoins,
                                               double maxWidth);

    int32_t yToLine(double py);
    int32_t xToCol(int32_t line, double px);
    // The offset in `text` (UTF-16 units) of a position in the wrapped lines, and the position
    // that shows an offset. A run of spaces that the lines show as one space (or, at a wrap,
    // not at all) lies between the columns on either side of it, and column 0 of a
    // paragraph's first line is the paragraph's start, before its indentation.
    int32_t offsetAt(int32_t line, int32_t col) const;
    void positionOf(int32_t offset, int32_t& line, int32_t& col) const;
    bool hasSelection() const;
    void clearSelection();
    void selectAllLocal();
    Ref<Lang::String> getSelectedText();
    Ref<Lang::String> selectedTextForRange(int32_t line1, int32_t col1, int32_t line2, int32_t col2);
    void addJoin(Lang::StringBuilder& builder, int32_t line);
    void copySelection();
    int32_t lineCount() const;
    Ref<Lang::String> lineTextAt(int32_t line) const;
    void drawSelectedLine(Graphics& g, const Ref<Lang::String>& line, int32_t start, int32_t end,
                          double px, double py, double x1, double x2);

private:
    Measure measureWith(Window& window, const Ref<Font>& used) const;
    // Where each wrapped line starts in `text`, found on the first ask after a wrap.
    void mapLines() const;
    // The offset just after unit k of the line, given the offset just before it.
    int32_t stepOver(const Lang::String& line, int32_t k, int32_t from) const;

    mutable Ref<Joins> lineStarts;
};

}  // namespace Vx::Uix
