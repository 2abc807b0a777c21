/*
 * Turns Markdown source into widgets stacked in a scrolled column, and after an edit rebuilds only
 * the blocks that changed. Source text goes through a parse that reuses the last one, then each
 * top-level block is matched against the list of blocks rendered before, and the stretch that
 * differs is built anew and spliced into the column and into the text selection list. The record
 * of what was rendered, the column's children and the selection list must agree in order and
 * count, since each splice finds its place by adding up their sizes. Text that arrives before the
 * view has a width waits for the first layout. Scroll positions are exchanged with a linked editor
 * as fractions of the scrollable range.
 */
#include "ide/markdown/MarkdownView.h"

#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/markdown/MarkdownColumn.h"
#include "ide/markdown/MdBlockType.h"
#include "ide/markdown/MdInlineType.h"
#include "ide/markdown/MdParser.h"
#include "ide/markdown/TextDisplay.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/FontConfig.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/Insets.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;
using namespace Modules::Markdown;

namespace {

using Widgets = std::vector<Ref<View>>;

// The constructor runs this once per pen, so the pen fields hold resolved numbers, not logical
// names. A later change in how a logical pen resolves does not reach them by itself.
uint8_t viewPen(AppPen::Value logical) { return Pens::resolvePen(logical); }

// Everything of a top-level block that its widgets show, so that two blocks with equal keys
// render alike. `first` matters to a heading only (its top gap).
void appendKey(std::string& key, const Ref<MdBlockNode>& block) {
    // The type is one letter counted from 'A', followed by the level and the header flag, so
    // blocks with the same text but another role get different keys.
    key += static_cast<char>('A' + block->type);
    key += std::to_string(block->level);
    key += block->header ? 'h' : '-';
    auto field = [&key](const Ref<String>& text) {
        std::string_view v = text ? text->view() : std::string_view();
        // The length in front keeps neighbouring fields apart: "a" then "b" gives "1:a1:b", while
        // "ab" then nothing gives "2:ab0:". Without it both would read "ab". A null text counts as
        // an empty one.
        key += std::to_string(v.size());
        key += ':';
        key.append(v);
    };
    field(block->text);
    // The flattened form is what the widgets display, so inline differences that flattening drops
    // do not force a rebuild.
    field(MarkdownView::flattenInlines(block->inlines));
    // The brackets record the nesting, so a child inside a child does not read like two siblings.
    key += '(';
    for (const Ref<MdBlockNode>& child : *block->children) appendKey(key, child);
    key += ')';
}

// Walks depth first in child order and does not look inside a wrapped text. This order becomes the
// selection order, so it has to match the order on screen. Labels, such as code lines and rules,
// are not collected.
void collectWrapped(View* view, std::vector<Vx::Uix::WrappedTextView*>& out) {
    if (auto* text = dynamic_cast<Vx::Uix::WrappedTextView*>(view)) {
        out.push_back(text);
        return;
    }
    if (auto* parent = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const Ref<View>& child : *parent->getChildren()) collectWrapped(child.get(), out);
}

}  // namespace

MarkdownView::MarkdownView()
    : Vx::Uix::VStack(0.0),
      backgroundPen(viewPen(AppPen::editorBg)),
      textPen(viewPen(AppPen::text)),
      brightTextPen(viewPen(AppPen::textBright)),
      heading1Pen(viewPen(AppPen::textBright)),
      heading2Pen(viewPen(AppPen::text)),
      heading3Pen(viewPen(AppPen::muted)),
      codeBackgroundPen(viewPen(AppPen::sidebarBg)),
      codeTextPen(viewPen(AppPen::linkOrange)),
      linkPen(viewPen(AppPen::linkOrange)),
      quotePen(viewPen(AppPen::muted)),
      rulePen(viewPen(AppPen::border)),
      accentPen(viewPen(AppPen::accent)),
      selectionPen(viewPen(AppPen::selection)),
      selectionGroup(make<Vx::Uix::TextSelectionGroup>()) {
    VX_FRAME();
    growX = 1;
    growY = 1;
    auto column = make<MarkdownColumn>(6.0);
    // A plain pointer to the object that contentStack owns, kept for the calls only the column
    // type has. It is valid only while contentStack holds this same column.
    column_ = column.get();
    contentStack = column;
    contentStack->setPadding(10.0, 8.0);
    scroll = make<Vx::Uix::ScrollView>();
    scroll->setChild(contentStack);
    // The scroll view fills the view, which fills its container.
    scroll->growX = 1;
    scroll->growY = 1;
    selectionGroup->scrollView = scroll;
    // The window keeps the selection group's drag listener, and through it the scroll view,
    // as long as it lives; the destructor takes back the callback that names this view.
    scroll->onScroll = [this]() { notifyScrollIfMoved(); };
    addChild(scroll);
}

MarkdownView::~MarkdownView() {
    if (scroll) scroll->onScroll = nullptr;
}

void MarkdownView::renderSource(const StringRef& text) {
    VX_FRAME();
    if (width <= 0.0) {
        // Only the newest waiting text is kept: a second call before the first layout replaces the
        // one before it.
        pendingSource = text;
        return;
    }
    renderSourceNow(text);
}

void MarkdownView::renderSourceNow(const StringRef& text) {
    VX_FRAME();
    StringRef shown = TextDisplay::forDisplay(text);
    if (!shown) shown = String::empty();
    MdParser::Lines lines = MdParser::splitLines(std::string_view(shown->bytes(), static_cast<size_t>(shown->byteLength())));
    std::vector<MdParser::Span> spans;
    // Reparsing needs the lines, document and spans of the last render together. Without them the
    // whole text is parsed. Either way spans is filled for the next round.
    Ref<MdDocument> document = lastDocument && lastShown
                                   ? MdParser::reparseLines(lastLines, lastDocument, lastSpans, lines, spans)
                                   : MdParser::parseLines(lines, spans);
    renderDocument(document);
    // The state for the next reparse is stored only after the render returned. If it throws, these
    // four fields still describe one and the same earlier parse.
    lastShown = shown;
    lastLines = std::move(lines);
    lastDocument = document;
    lastSpans = std::move(spans);
}

void MarkdownView::layoutChildren() {
    VX_FRAME();
    Vx::Uix::VStack::layoutChildren();
    if (pendingSource && width > 0.0) {
        StringRef text = pendingSource;
        // Cleared before rendering, because the render may lay out the window and so come back
        // into this method. With the text still pending it would be rendered again from in there.
        pendingSource = nullptr;
        renderSourceNow(text);
        // The layout above ran before the new widgets existed, so the stack is laid out once more
        // with them in place.
        Vx::Uix::VStack::layoutChildren();
    }
    // renderDocument sets the flag. It stays set until a layout gives the view a real size, so the
    // repaint is not spent on an empty area.
    if (repaintAfterLayout && width > 0.0 && height > 0.0) {
        repaintAfterLayout = false;
        requestRepaintTree();
    }
}

double MarkdownView::minHeight() {
    VX_FRAME();
    // With fitContentHeight the view asks for the full height of its content, rather than the
    // minimum its scroll view would report.
    if (fitContentHeight && contentStack) return contentStack->minHeight();
    return Vx::Uix::VStack::minHeight();
}

// Works in steps: give each block a key, count how many blocks at the head and tail match the last
// render, build the blocks in between, then splice them in. With ten one-widget paragraphs and an
// edit in the fifth, head is 4 and tail is 5, so one widget is built and replaces the child at
// index 4.
void MarkdownView::renderDocument(const Ref<MdDocument>& document) {
    VX_FRAME();
    const int32_t count = document->blocks->getSize();
    std::vector<Rendered> next(static_cast<size_t>(count));
    // A node taken over from the last parse renders as it did; its key is known. The parse takes
    // over the blocks before and after an edit, in order, so they are found from both ends.
    size_t sameFront = 0, sameBack = 0;
    // Nodes are compared by address. When called from renderSourceNow, lastDocument still holds
    // the old document here, so an old address cannot belong to a new node by chance.
    while (sameFront < rendered.size() && sameFront < static_cast<size_t>(count) &&
           rendered[sameFront].node == document->blocks->get(static_cast<int32_t>(sameFront)).get())
        sameFront++;
    // Subtracting sameFront keeps a block from being counted from both ends: if all three of three
    // blocks match from the front, nothing is left for the back.
    while (sameBack < rendered.size() - sameFront && sameBack < static_cast<size_t>(count) - sameFront &&
           rendered[rendered.size() - 1 - sameBack].node ==
               document->blocks->get(count - 1 - static_cast<int32_t>(sameBack)).get())
        sameBack++;
    for (int32_t i = 0; i < count; i++) {
        Block block = document->blocks->get(i);
        Rendered& entry = next[static_cast<size_t>(i)];
        entry.node = block.get();
        entry.first = i == 0;
        const size_t at = static_cast<size_t>(i);
        if (at < sameFront) {
            entry.key = rendered[at].key;
        } else if (at >= static_cast<size_t>(count) - sameBack) {
            // Blocks at the back are matched by their distance from the end. With 7 blocks before
            // and 5 now, the block at 4 takes the key at 7 - (5 - 4) = 6, the last old one.
            entry.key = rendered[rendered.size() - (static_cast<size_t>(count) - at)].key;
        } else {
            std::string key;
            appendKey(key, block);
            entry.key = std::make_shared<const std::string>(std::move(key));
        }
    }
    // The pens and fonts are fields and settings the caller may change between renders; kept
    // widgets are reused only while they are the same.
    std::string style;
    // These are the pens the render methods hand to widgets. A pen that a render method starts to
    // use has to be added here, or kept widgets would go on showing its old value.
    for (uint8_t p : {backgroundPen, textPen, heading1Pen, heading2Pen, heading3Pen, codeBackgroundPen, codeTextPen,
                      quotePen, rulePen, selectionPen})
        style += std::to_string(p) + ",";
    // Fonts are compared by object address, so another font object causes a full rebuild. Four
    // headings are enough, as headingFont gives level 4 and deeper the same font.
    for (const FontRef& font : {bodyFont(), codeFont(), headingFont(1), headingFont(2), headingFont(3), headingFont(4)})
        style += std::to_string(reinterpret_cast<uintptr_t>(font.get())) + ",";
    // Until this render has finished, nothing is known to be on screen: one that fails part-way
    // leaves the next to build everything.
    std::vector<Rendered> previous = std::move(rendered);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    rendered.clear();
    // With no previous blocks, head and tail stay 0 and every child of the column is replaced.
    if (style != styleKey) previous.clear();
    styleKey = style;

    // The blocks at both ends that render as before keep their widgets.
    size_t head = 0;
    while (head < previous.size() && head < next.size() && previous[head].sameAs(next[head])) head++;
    size_t tail = 0;
    // The tail may not reach into the head. Going from two equal paragraphs to three, head is 2
    // and no previous block is left for the tail, so the third is built instead of claiming a
    // widget already kept.
    while (tail < previous.size() - head && tail < next.size() - head &&
           previous[previous.size() - 1 - tail].sameAs(next[next.size() - 1 - tail]))
        tail++;

    Ref<View::ViewList> old = contentStack->getChildren();
    int32_t headWidgets = 0;
    // Blocks and widgets do not map one to one: a list gives a widget per item, a quote one per
    // child, perhaps none. The column is addressed by widgets, so the counts are added up.
    for (size_t i = 0; i < head; i++) headWidgets += previous[i].widgets;
    int32_t tailWidgets = 0;
    for (size_t i = 0; i < tail; i++) tailWidgets += previous[previous.size() - 1 - i].widgets;
    if (headWidgets + tailWidgets > old->getSize()) {
        // The stack was changed behind the view's back: build everything.
        head = tail = 0;
        headWidgets = tailWidgets = 0;
    }
    // Only the widgets between the kept head and tail are replaced; the column keeps what the
    // others measured and lays out only the new ones.
    const int32_t replaced = old->getSize() - headWidgets - tailWidgets;
    Widgets made;
    try {
        for (size_t i = head; i < next.size() - tail; i++) {
            const size_t before = made.size();
            // Being first is judged by widgets, not by block index: a heading after an empty quote
            // still stands at the top and gets no gap.
            renderBlock(document->blocks->get(static_cast<int32_t>(i)), made,
                        headWidgets + static_cast<int32_t>(made.size()) == 0);
            // The number of widgets a block added is how the next render finds its place in the
            // column.
            next[i].widgets = static_cast<int32_t>(made.size() - before);
            for (size_t k = before; k < made.size(); k++) collectWrapped(made[k].get(), next[i].texts);
        }
    } catch (...) {
        // A render that fails part-way shows the blocks rendered so far.
        selectionGroup->reset();
        // Everything after the kept head goes, the old tail included. As rendered is empty by now,
        // the next render keeps nothing and replaces all of these children.
        column_->replaceChildren(headWidgets, old->getSize() - headWidgets, made);
        // The selection list is rebuilt from the widgets actually in the column, since the counts
        // for a splice are not complete at this point.
        for (const Ref<View>& widget : *contentStack->getChildren()) {
            std::vector<Vx::Uix::WrappedTextView*> texts;
            collectWrapped(widget.get(), texts);
            for (Vx::Uix::WrappedTextView* text : texts) selectionGroup->registerView(Ref<Vx::Uix::WrappedTextView>(text));
        }
        throw;
    }
    // The selection group lists the wrapped texts in stack order: those of the kept blocks
    // stay where they were, moved by the difference in between.
    int32_t headTexts = 0, tailTexts = 0;
    for (size_t i = 0; i < head; i++) headTexts += static_cast<int32_t>(previous[i].texts.size());
    for (size_t i = 0; i < tail; i++) tailTexts += static_cast<int32_t>(previous[previous.size() - 1 - i].texts.size());
    // The list is taken before reset() and handed back at the end, so the entries of kept blocks
    // need not be registered again.
    Ref<Vx::Collections::List<Ref<Vx::Uix::WrappedTextView>>> oldTexts = selectionGroup->views;
    if (headTexts + tailTexts > oldTexts->getSize()) headTexts = tailTexts = 0;
    selectionGroup->reset();
    column_->replaceChildren(headWidgets, replaced, made);
    for (size_t i = 0; i < head; i++) {
        next[i].widgets = previous[i].widgets;
        next[i].texts = std::move(previous[i].texts);
    }
    for (size_t i = 0; i < tail; i++) {
        next[next.size() - 1 - i].widgets = previous[previous.size() - 1 - i].widgets;
        next[next.size() - 1 - i].texts = std::move(previous[previous.size() - 1 - i].texts);
    }
    // A kept heading's top gap says whether any widget stands before it, and the blocks before
    // a kept tail may now render more or fewer widgets (an empty quote renders none).
    int32_t at = headWidgets + static_cast<int32_t>(made.size());
    // Only the tail needs this, as nothing before a kept head block has changed. If a paragraph
    // before a heading becomes an empty quote, the heading is now at widget 0 and loses its gap.
    for (size_t i = next.size() - tail; i < next.size(); i++) {
        if (document->blocks->get(static_cast<int32_t>(i))->type == MdBlockType::HEADING && next[i].widgets > 0) {
            setHeadingGap(contentStack->getChildren()->get(at), at == 0);
            // The padding affects the measured height, so the column must be told, or it would go
            // on using the old measure.
            column_->childChanged(at);
        }
        at += next[i].widgets;
    }
    // The kept texts stay in the old list; only the middle is replaced, and the indices after it
    // move when its length changed.
    std::vector<Vx::Uix::WrappedTextView*> middle;
    for (size_t i = head; i < next.size() - tail; i++) middle.insert(middle.end(), next[i].texts.begin(), next[i].texts.end());
    const int32_t oldMiddle = oldTexts->getSize() - headTexts - tailTexts;
    const int32_t newMiddle = static_cast<int32_t>(middle.size());
    if (std::abs(newMiddle - oldMiddle) > 64) {
        // Many more or fewer: a new list, rather than that many steps inside the old one.
        auto fresh = make<Vx::Collections::List<Ref<Vx::Uix::WrappedTextView>>>();
        for (int32_t i = 0; i < headTexts; i++) fresh->add(oldTexts->get(i));
        for (Vx::Uix::WrappedTextView* text : middle) fresh->add(Ref<Vx::Uix::WrappedTextView>(text));
        for (int32_t i = oldTexts->getSize() - tailTexts; i < oldTexts->getSize(); i++) fresh->add(oldTexts->get(i));
        for (int32_t i = 0; i < fresh->getSize(); i++) fresh->get(i)->groupIndex = i;
        oldTexts = fresh;
    } else {
        auto& texts = *oldTexts;
        // Surplus entries go first, all at the same index because the rest move down each time.
        // With headTexts 3, 4 old and 2 new texts, index 5 is removed twice, then 3 and 4 are
        // overwritten.
        for (int32_t k = newMiddle; k < oldMiddle; k++) texts.removeAt(headTexts + newMiddle);
        for (int32_t k = 0; k < newMiddle; k++) {
            Ref<Vx::Uix::WrappedTextView> text(middle[static_cast<size_t>(k)]);
            text->groupIndex = headTexts + k;
            // Old slots are overwritten while there are any, and the rest are inserted. With
            // headTexts 3, 1 old and 3 new texts, slot 3 is set and slots 4 and 5 are inserted.
            if (k < oldMiddle) texts.set(headTexts + k, std::move(text));
            else texts.insertAt(headTexts + k, std::move(text));
        }
        // With equal counts the texts after the middle keep their positions, so their indices are
        // still right.
        if (newMiddle != oldMiddle)
            for (int32_t i = headTexts + newMiddle; i < texts.getSize(); i++) texts.get(i)->groupIndex = i;
    }
    selectionGroup->views = oldTexts;
    // The record and the repaint flag are set before the relayout, because that can run this
    // view's layoutChildren, which reads the flag.
    rendered = std::move(next);
    repaintAfterLayout = true;
    relayoutAfterRender();
}

// Appends zero or more widgets to `out`. The caller takes the count from how much `out` grew, so a
// type without a case simply counts as no widgets.
void MarkdownView::renderBlock(const Block& block, Widgets& out, bool first) {
    VX_FRAME();
    switch (block->type) {
        case MdBlockType::HEADING: renderHeading(block, out, first); break;
        case MdBlockType::PARAGRAPH: out.push_back(makeWrapped(flattenInlines(block->inlines), textPen, bodyFont())); break;
        case MdBlockType::CODE_BLOCK: renderCodeBlock(block, out); break;
        case MdBlockType::BLOCKQUOTE: renderBlockquote(block, out); break;
        case MdBlockType::UNORDERED_LIST: renderList(block, false, out); break;
        case MdBlockType::ORDERED_LIST: renderList(block, true, out); break;
        case MdBlockType::HORIZONTAL_RULE: renderHorizontalRule(out); break;
        case MdBlockType::TABLE: renderTable(block, out); break;
        default: break;
    }
}

void MarkdownView::renderHeading(const Block& block, Widgets& out, bool first) {
    VX_FRAME();
    // Levels 3 and deeper share one pen, although their fonts still differ between 3 and 4.
    uint8_t headingPen = block->level == 1 ? heading1Pen : block->level == 2 ? heading2Pen : heading3Pen;
    Ref<View> view = makeWrapped(flattenInlines(block->inlines), headingPen, headingFont(block->level));
    setHeadingGap(view, first);
    out.push_back(view);
}

// Serves new headings and kept ones alike, so it must be able to remove a gap as well as set one.
// A first heading without padding already has none and is left alone.
void MarkdownView::setHeadingGap(const Ref<View>& view, bool first) {
    if (!view->padding) {
        if (first) return;
        view->padding = make<Vx::Uix::Insets>(0.0, 0.0, 0.0, 0.0);
    }
    view->padding->top = first ? 0.0 : headingGap;
}

// The whole block is one widget for the column: a panel around a stack with one label per line.
void MarkdownView::renderCodeBlock(const Block& block, Widgets& out) {
    VX_FRAME();
    auto panel = make<Vx::Uix::Panel>();
    panel->backgroundPen = codeBackgroundPen;
    panel->drawBorder = false;
    panel->padding = make<Vx::Uix::Insets>(8.0, 6.0, 8.0, 6.0);
    panel->growX = 1;
    panel->growY = 0;
    auto lines = make<Vx::Uix::VStack>(0.0);
    lines->growX = 1;
    lines->growY = 0;
    std::string_view code = block->text ? block->text->view() : std::string_view();
    bool made = false;
    auto addLine = [&](std::string_view line) {
        // Lines are cut at '\n', so text with CRLF endings would otherwise keep a '\r' at the end
        // of each line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines->addChild(makeCodeLine(String::fromUtf8(line)));
        made = true;
    };
    size_t start = 0;
    for (size_t i = 0; i < code.size(); i++)
        if (code[i] == '\n') {
            addLine(code.substr(start, i - start));
            start = i + 1;
        }
    // A final newline adds no blank line: "a\nb\n" gives two lines and "a\n\nb" three. Empty code
    // still gets one empty line, so the panel does not end up without content.
    if (start < code.size() || !made) addLine(code.substr(start));
    panel->setChild(lines);
    out.push_back(panel);
}

void MarkdownView::renderBlockquote(const Block& block, Widgets& out) {
    VX_FRAME();
    for (const Ref<MdBlockNode>& child : *block->children) {
        StringRef text = flattenInlines(child->inlines);
        if (text->isEmpty() && child->children->getSize() > 0) text = flattenBlock(child);
        // A code block holds no inline text and no child blocks; it shows as the bare marker.
        out.push_back(makeWrapped(VX_STR("| ") + text, quotePen, bodyFont()));
    }
}

void MarkdownView::renderList(const Block& block, bool ordered, Widgets& out) {
    VX_FRAME();
    int32_t position = 0;
    for (const Ref<MdBlockNode>& item : *block->children) {
        // Numbers are counted here from 1, not taken from the source.
        position++;
        StringRef marker = ordered ? String::fromUtf8("  " + std::to_string(position) + ". ") : VX_STR("  * ");
        out.push_back(makeWrapped(marker + flattenInlines(item->inlines), textPen, bodyFont()));
    }
}

void MarkdownView::renderHorizontalRule(Widgets& out) {
    VX_FRAME();
    auto label = make<Vx::Uix::Label>(VX_STR("--------------------------------"));
    label->textPen = rulePen;
    label->backgroundPen = backgroundPen;
    label->font = bodyFont();
    label->growX = 1;
    label->growY = 0;
    out.push_back(label);
}

// A table is one widget however many rows it has: a header and two rows make four children of the
// box, counting the rule under the header, but add 1 to the block's widget count.
void MarkdownView::renderTable(const Block& block, Widgets& out) {
    VX_FRAME();
    auto box = make<Vx::Uix::VStack>(2.0);
    box->growX = 1;
    box->growY = 0;
    for (const Ref<MdBlockNode>& row : *block->children) {
        auto cells = make<Vx::Uix::HStack>(10.0);
        cells->growX = 1;
        cells->growY = 0;
        uint8_t rowPen = row->header ? heading1Pen : textPen;
        for (const Ref<MdBlockNode>& cell : *row->children)
            cells->addChild(makeWrapped(flattenInlines(cell->inlines), rowPen, bodyFont()));
        box->addChild(cells);
        if (row->header) {
            auto rule = make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
            rule->pen = rulePen;
            rule->thickness = 1.0;
            rule->setPadding(0.0, 2.0);
            rule->growX = 1;
            rule->growY = 0;
            box->addChild(rule);
        }
    }
    out.push_back(box);
}

Ref<View> MarkdownView::makeWrapped(const StringRef& text, uint8_t textPenOfView, const FontRef& font) {
    VX_FRAME();
    auto view = make<Vx::Uix::WrappedTextView>();
    view->textPen = textPenOfView;
    view->backgroundPen = backgroundPen;
    view->font = font;
    view->growX = 1;
    view->growY = 0;
    view->lineSpacing = lineSpacing;
    view->selectionBackgroundPen = selectionPen;
    // Only the link to the group is set here. The text enters the group's list, and gets its
    // index, when renderDocument splices it in.
    view->selectionGroup = selectionGroup.get();
    view->setText(text);
    return view;
}

Ref<View> MarkdownView::makeCodeLine(const StringRef& text) {
    VX_FRAME();
    auto label = make<Vx::Uix::Label>(text);
    label->textPen = codeTextPen;
    label->backgroundPen = codeBackgroundPen;
    label->font = codeFont();
    label->growX = 1;
    label->growY = 0;
    return label;
}

Vx::Uix::Window* MarkdownView::resolveWindow() {
    // An explicit host window takes precedence. The result may be null, and callers have to handle
    // that.
    if (hostWindow) return hostWindow;
    return viewContext ? getWindow() : nullptr;
}

void MarkdownView::relayoutAfterRender() {
    VX_FRAME();
    // Without a view context there is nothing to lay out against yet, so only the repaint is
    // requested. repaintAfterLayout stays set for the layout that comes later.
    if (!viewContext) {
        requestRepaintTree();
        return;
    }
    Vx::Uix::Window* window = resolveWindow();
    if (!window) {
        contentStack->layoutChildren();
        requestRepaintTree();
        return;
    }
    // The window's layout places the new widgets too; laying the stack out before it as well
    // would wrap and measure every block twice.
    window->layout();
    window->requestFullRepaint();
    window->repaint();
}

double MarkdownView::getScrollFraction() {
    VX_FRAME();
    if (!scroll || !contentStack) return 0.0;
    // The range is how far the content can move: 1000 high in a 400 high scroll view leaves 600,
    // so an offset of 150 is 0.25. Content that fits has no range and counts as 0, which also
    // avoids dividing by zero.
    double range = contentStack->minHeight() - scroll->height;
    if (range <= 0.0) return 0.0;
    return scroll->getScrollY() / range;
}

void MarkdownView::scrollToFraction(double fraction) {
    VX_FRAME();
    if (!scroll || !contentStack) return;
    double range = contentStack->minHeight() - scroll->height;
    if (range <= 0.0) return;
    if (fraction < 0.0) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    // The scroll view takes a distance, not a position. With a range of 600, an offset of 100 and
    // a fraction of 0.25, it moves by 150 - 100 = 50.
    scroll->scrollByPixels(fraction * range - scroll->getScrollY());
    // Recording the offset lets a later notifyScrollIfMoved at this position return early, so it
    // does not send the position back to the editor.
    lastScrollY = scroll->getScrollY();
    scroll->requestRepaintTree();
    if (Vx::Uix::Window* window = resolveWindow())
        window->repaint();
    else
        scroll->refreshNow();
}

void MarkdownView::notifyScrollIfMoved() {
    VX_FRAME();
    double offset = scroll->getScrollY();
    // The callback can come without a change of offset, and only a real move is passed on. The
    // offset is recorded even with no editor linked, so linking one later does not replay an old
    // move.
    if (offset == lastScrollY) return;
    lastScrollY = offset;
    if (!syncEditor) return;
    double fraction = getScrollFraction();
    // The task holds its own reference to the editor and a copy of the fraction, not this view. It
    // therefore still works if the view is gone or linked to another editor by the time it runs.
    Ref<Vx::Uix::TextEditor> editor = syncEditor;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                           [editor, fraction]() { editor->scrollToFraction(fraction); });
}

// The scroll view has pen fields of its own that a render does not update, so a change of pens
// needs this call as well as a new render.
void MarkdownView::restyleScrollbar() {
    if (!scroll) return;
    scroll->thumbPen = quotePen;
    scroll->trackPen = backgroundPen;
    scroll->thumbActivePen = accentPen;
    scroll->backgroundPen = backgroundPen;
    scroll->fillBackground = true;
}

// The fonts are looked up on each call instead of being stored, which is how renderDocument
// notices a changed setting.
MarkdownView::FontRef MarkdownView::bodyFont() {
    return FontConfig::getNested(VX_STR("markdown"), VX_STR("body"), VX_STR("helvetica.font"), bodySize);
}

MarkdownView::FontRef MarkdownView::codeFont() {
    return FontConfig::getNested(VX_STR("markdown"), VX_STR("code"), VX_STR("topaz.font"), codeSize);
}

MarkdownView::FontRef MarkdownView::headingFont(int32_t level) {
    if (level <= 1) return FontConfig::getNested(VX_STR("markdown"), VX_STR("h1"), VX_STR("helvetica.font"), 26);
    if (level == 2) return FontConfig::getNested(VX_STR("markdown"), VX_STR("h2"), VX_STR("helvetica.font"), 20);
    if (level == 3) return FontConfig::getNested(VX_STR("markdown"), VX_STR("h3"), VX_STR("helvetica.font"), 18);
    return FontConfig::getNested(VX_STR("markdown"), VX_STR("h4"), VX_STR("helvetica.font"), 16);
}

// Used for both the displayed text and the block key, so the two cannot drift apart. A code run x
// becomes `x`, a link "docs" to a.md becomes "docs [-> a.md]", and other styled runs keep only
// their text. A null list adds nothing.
MarkdownView::StringRef MarkdownView::flattenInlines(const Ref<Inlines>& inlines) {
    VX_FRAME();
    Vx::Lang::StringBuilder out;
    if (inlines)
        for (const Ref<MdInlineNode>& run : *inlines) {
            switch (run->type) {
                case MdInlineType::CODE: out.add("`").add(run->text).add("`"); break;
                case MdInlineType::LINK: out.add(run->text).add(" [-> ").add(run->url).add("]"); break;
                case MdInlineType::IMAGE: out.add("[img: ").add(run->text).add("]"); break;
                default: out.add(run->text); break;
            }
        }
    return out.toString();
}

MarkdownView::StringRef MarkdownView::flattenBlock(const Block& block) {
    VX_FRAME();
    if (block->type == MdBlockType::PARAGRAPH) return flattenInlines(block->inlines);
    // Code without text gives the empty string, not null, because the caller joins the result to
    // its marker.
    if (block->type == MdBlockType::CODE_BLOCK) return block->text ? block->text : String::empty();
    return String::empty();
}

}  // namespace RiDir
