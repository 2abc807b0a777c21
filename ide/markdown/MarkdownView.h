// RiDir::MarkdownView: markdown text as a scrollable column of read-only widgets.
//
// renderSource takes the whole text, passes it through the display substitutions, parses it
// and builds one or more widgets per block in a vertical stack inside a scroll view: wrapped
// texts for headings, paragraphs, list items, quote lines and table cells (one mouse
// selection runs across all of them), one-line labels for code lines and rules. Inline markup
// is flattened: bold and italic look like the text around them, code keeps its backticks,
// links and images become bracketed text; nothing is clickable.
//
// Before the view has a width a text only waits (pendingSource); the first layout with a
// width renders it. A render parses again only the blocks around the lines that changed
// since the last one (MdParser::reparse), keeps the widgets of the leading and trailing blocks
// that came out the same and builds only those between, so the pause after a keystroke in a
// long file costs the blocks around the edit, not the whole document; what is shown is always
// what a render from nothing would show.
//
// The view may be coupled to an editor (syncEditor): when the user scrolls the view, the
// editor is moved to the same fraction of its text on a later pass of the main loop. The tab
// moves the view the other way with scrollToFraction.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "ide/markdown/MdBlockNode.h"
#include "ide/markdown/MdDocument.h"
#include "ide/markdown/MdParser.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/text/TextSelectionGroup.h"

namespace Vx::Uix {
class TextEditor;
class Window;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class MarkdownColumn;

class MarkdownView : public Vx::Uix::VStack {
    VX_OBJECT(MarkdownView, "RiDir.MarkdownView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using FontRef = Vx::Ref<Vx::Uix::Font>;
    using Block = Vx::Ref<Modules::Markdown::MdBlockNode>;
    using Inlines = Modules::Markdown::MdBlockNode::Inlines;

    static constexpr uint8_t bodySize = 14;
    static constexpr uint8_t codeSize = 8;
    static constexpr double headingGap = 10.0;
    static constexpr double lineSpacing = 6.0;

    MarkdownView();
    ~MarkdownView() override;

    uint8_t backgroundPen;
    uint8_t textPen;
    uint8_t brightTextPen;
    uint8_t heading1Pen;
    uint8_t heading2Pen;
    uint8_t heading3Pen;
    uint8_t codeBackgroundPen;
    uint8_t codeTextPen;
    uint8_t linkPen;
    uint8_t quotePen;
    uint8_t rulePen;
    uint8_t accentPen;
    uint8_t selectionPen;
    Vx::Ref<Vx::Uix::VStack> contentStack;
    Vx::Ref<Vx::Uix::ScrollView> scroll;
    bool repaintAfterLayout = false;
    StringRef pendingSource;
    Vx::Ref<Vx::Uix::TextEditor> syncEditor;
    double lastScrollY = -1.0;
    // Not owned: the main window outlives every tab's view.
    Vx::Uix::Window* hostWindow = nullptr;
    Vx::Ref<Vx::Uix::TextSelectionGroup> selectionGroup;
    bool fitContentHeight = false;

    // Renders now when the view has a width, else keeps the text for the first layout that
    // gives it one (an absent text then keeps nothing).
    void renderSource(const StringRef& text);
    void scrollToFraction(double fraction);
    double getScrollFraction();
    void restyleScrollbar();

    double minHeight() override;
    void layoutChildren() override;

    static FontRef bodyFont();
    static FontRef codeFont();
    static FontRef headingFont(int32_t level);
    static StringRef flattenInlines(const Vx::Ref<Inlines>& inlines);
    static StringRef flattenBlock(const Block& block);

private:
    // What one top-level block rendered last time: a key that decides whether the same block
    // renders the same now, and how many widgets it added to contentStack.
    struct Rendered {
        // Whether it is the first block (a heading's top gap), and the rest of the key, shared
        // by the renders that keep the block.
        bool first = false;
        std::shared_ptr<const std::string> key;
        int32_t widgets = 0;
        // The node it was made from; alive while lastDocument holds it.
        const Modules::Markdown::MdBlockNode* node = nullptr;
        // Its wrapped texts in stack order, for the selection group; alive while they are in
        // contentStack.
        std::vector<Vx::Uix::WrappedTextView*> texts;

        bool sameAs(const Rendered& other) const {
            return first == other.first && (key == other.key || *key == *other.key);
        }
    };

    void renderSourceNow(const StringRef& text);
    void renderDocument(const Vx::Ref<Modules::Markdown::MdDocument>& document);
    void renderBlock(const Block& block, std::vector<Vx::Ref<Vx::Uix::View>>& out, bool first);
    void renderHeading(const Block& block, std::vector<Vx::Ref<Vx::Uix::View>>& out, bool first);
    // No top gap for the stack's first widget, the heading gap for any other.
    static void setHeadingGap(const Vx::Ref<Vx::Uix::View>& view, bool first);
    void renderCodeBlock(const Block& block, std::vector<Vx::Ref<Vx::Uix::View>>& out);
    void renderBlockquote(const Block& block, std::vector<Vx::Ref<Vx::Uix::View>>& out);
    void renderList(const Block& block, bool ordered, std::vector<Vx::Ref<Vx::Uix::View>>& out);
    void renderHorizontalRule(std::vector<Vx::Ref<Vx::Uix::View>>& out);
    void renderTable(const Block& block, std::vector<Vx::Ref<Vx::Uix::View>>& out);
    Vx::Ref<Vx::Uix::View> makeWrapped(const StringRef& text, uint8_t pen, const FontRef& font);
    Vx::Ref<Vx::Uix::View> makeCodeLine(const StringRef& text);
    void relayoutAfterRender();
    Vx::Uix::Window* resolveWindow();
    void notifyScrollIfMoved();

    std::vector<Rendered> rendered;
    // contentStack, as the column it is made as.
    MarkdownColumn* column_ = nullptr;
    // The text last parsed (after the display substitutions), its document and the lines of
    // each top-level block, from which the next parse takes the blocks an edit left alone.
    StringRef lastShown;
    // lastShown's lines, views into it.
    Modules::Markdown::MdParser::Lines lastLines;
    Vx::Ref<Modules::Markdown::MdDocument> lastDocument;
    std::vector<Modules::Markdown::MdParser::Span> lastSpans;
    // The pens and fonts the kept widgets were made with; a change renders everything anew.
    std::string styleKey;
};

}  // namespace RiDir
