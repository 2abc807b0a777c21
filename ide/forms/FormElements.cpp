// The element kinds of RiDir::Forms::FormBuilder: what each element becomes, the attributes it
// reads and what it registers in the build result.
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormTabs.h"
#include "ide/forms/JsCanvas.h"
#include "ide/forms/PixelCanvas.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/TableBody.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"


namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormBuilder::StringRef;
using ElementRef = FormBuilder::ElementRef;
using ViewRef = FormBuilder::ViewRef;
using ResultRef = FormBuilder::ResultRef;

namespace {

// The id is read straight from the element, not through attr() as most other attributes are.
StringRef elementId(const ElementRef& element) { return element->getAttribute(VX_STR("id")); }

// An absent id and an empty one count the same: the element is still built and returned, but it
// gets no entry in the build result.
bool hasId(const StringRef& id) { return !String::isNullOrEmpty(id); }

// Only the exact texts "true" and "1" switch a flag on, so "True" or "yes" leave it off. The null
// test comes first because an absent attribute has no text to view.
bool isTrue(const StringRef& value) { return value && (value->view() == "true" || value->view() == "1"); }

bool isEmptyText(const StringRef& value) { return String::isNullOrEmpty(value); }

// The attribute, or the element's text when the attribute is absent or empty.
StringRef textOrInner(const FormBuilder& builder, const ElementRef& element, const char* name) {
    StringRef value = builder.attr(element, name);
    return isEmptyText(value) ? element->innerText() : value;
}

bool isFormBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Nothing is copied: the result points into the same characters as the argument, so the text
// behind it must stay alive. Text made up of blanks alone comes back as an empty view.
std::string_view trimmedView(std::string_view v) {
    while (!v.empty() && isFormBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isFormBlank(v.back())) v.remove_suffix(1);
    return v;
}

// The comma-separated pieces, trimmed, empty ones left out.
std::vector<std::string_view> commaPieces(const StringRef& text) {
    std::vector<std::string_view> pieces;
    if (!text) return pieces;
    std::string_view all = text->view();
    size_t start = 0;
    // For "Red, ,Blue," the loop cuts "Red", a blank piece, "Blue" and the empty rest after the
    // last comma; trimming empties the blank one, and the two empty pieces are left out.
    while (true) {
        size_t comma = all.find(',', start);
        std::string_view piece = trimmedView(all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) pieces.push_back(piece);
        if (comma == std::string_view::npos) break;
        // After a trailing comma start equals the length of the text. substr still accepts that
        // position and gives an empty piece, so the loop ends without a special case.
        start = comma + 1;
    }
    return pieces;
}

}  // namespace

ViewRef FormBuilder::buildLabel(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // Keep the label that styleLabel hands back: that is the one to register and return.
    auto label = styler->styleLabel(Vx::make<Vx::Uix::Label>(textOrInner(*this, element, "text")));
    StringRef id = elementId(element);
    if (hasId(id)) result->addLabel(id, label);
    return label;
}

ViewRef FormBuilder::buildTextField(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto field = Vx::make<Vx::Uix::TextField>();
    // A missing default becomes empty text, so the field starts with a known content.
    field->setText(attrOr(element, "default", ""));
    styler->styleTextField(field);
    // This follows the styling so that the muted pen replaces whatever text pen the styler chose.
    if (isTrue(attr(element, "readOnly"))) {
        field->readOnly = true;
        field->textPen = Pens::resolvePen(AppPen::muted);
    }
    StringRef id = elementId(element);
    if (hasId(id)) result->addField(id, field);
    return field;
}

ViewRef FormBuilder::buildDropDown(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto drop = Vx::make<Vx::Uix::DropDown>();
    drop->layerHost = popupLayer.get();
    drop->layerDepth = popupDepth;
    // The pieces point into the text, which must outlive the loop.
    StringRef options = attr(element, "options");
    // The options go in before the default is selected below, so that the label has an item to
    // match.
    for (std::string_view piece : commaPieces(options)) drop->addItem(String::fromUtf8(piece));
    StringRef selected = attr(element, "default");
    // onSelect is still unset here, so choosing the default does not run the form's script.
    if (!isEmptyText(selected)) drop->setSelectedLabel(selected);
    StringRef onChange = attr(element, "onChange");
    if (!isEmptyText(onChange) && scriptHandler) {
        // The action keeps the result's back link and not the result. Once the link has no target,
        // a selection does nothing.
        Ref<Backlink<FormBuildResult>> form = result->link;
        ScriptHandler handler = scriptHandler;
        // The index of the chosen item is ignored. The script gets the onChange text and the
        // values of the whole form, collected at the moment of the selection.
        drop->onSelect = [form, handler, onChange](int32_t) {
            if (form->target) handler(onChange, form->target->collectValues());
        };
    }
    styler->styleDropDown(drop);
    StringRef id = elementId(element);
    if (hasId(id)) result->addField(id, drop);
    return drop;
}

ViewRef FormBuilder::buildCheckBox(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // Without a "checked" attribute the box starts unchecked. Its callback is empty, since this
    // element reads no script attribute.
    StringRef checked = attrOr(element, "checked", "false");
    auto box = Vx::make<Vx::Uix::CheckBox>(attrOr(element, "text", ""), isTrue(checked),
                                           [](const Ref<Vx::Uix::CheckBox>&) {});
    styler->styleCheckBox(box);
    StringRef id = elementId(element);
    if (hasId(id)) result->addField(id, box);
    return box;
}

// Picks one action by a fixed precedence: onClick first, then submit or cancel, then appendTo and
// navigate, and last an action that does nothing. The action text must not be null, because it is
// viewed without a test; the callers pass an empty text for an absent attribute.
FormBuilder::ClickAction FormBuilder::buttonAction(const ElementRef&, const ResultRef& result, const StringRef& onClick,
                                                   const StringRef& action, const StringRef& navigate,
                                                   const StringRef& appendTo) {
    // The result holds its buttons and a button holds its action, so the action reaches the
    // result through its back link.
    Ref<Backlink<FormBuildResult>> form = result->link;
    if (!isEmptyText(onClick)) {
        // The handler is copied into the action, so a click does not need the builder. With no
        // handler set, onClick still takes precedence over the other attributes and the click
        // simply has no effect.
        ScriptHandler handler = scriptHandler;
        return [form, handler, onClick](const ViewRef&) {
            if (handler && form->target) handler(onClick, form->target->collectValues());
            return true;
        };
    }
    if (action->view() == "submit") {
        // The missing action is reported while the form is being built, not when the user first
        // presses the button.
        if (!onSubmit) VX_FAIL("FormBuilder: a submit button needs the caller's submit action");
        return onSubmit;
    }
    if (action->view() == "cancel") {
        if (!onCancel) VX_FAIL("FormBuilder: a cancel button needs the caller's cancel action");
        return onCancel;
    }
    if (!isEmptyText(appendTo) || !isEmptyText(navigate)) {
        // Copies again, so that the click does not reach back into the builder, whose own actions
        // may have been changed by then.
        NameAction append = onAppendTo, navigated = onNavigate;
        return [form, append, navigated, navigate, appendTo](const ViewRef&) {
            // With both attributes set, the append runs first, then the form switches its view,
            // and the caller's navigate action is told last.
            if (!isEmptyText(appendTo) && append) append(appendTo);
            if (!isEmptyText(navigate)) {
                // The switch needs a living result, but the caller's action below runs even when
                // the link has no target.
                if (form->target) form->target->switchView(navigate);
                if (navigated) navigated(navigate);
            }
            return true;
        };
    }
    return [](const ViewRef&) { return true; };
}

ViewRef FormBuilder::buildButton(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // Set for each button element, whatever its action and whether or not it has an id.
    result->hasOwnButtons = true;
    // The fallbacks make these texts non-null, which the direct view() and isEmpty() calls below
    // and in buttonAction rely on.
    StringRef text = attrOr(element, "text", "Button");
    StringRef action = attrOr(element, "action", "");
    StringRef navigate = attrOr(element, "navigate", "");
    StringRef appendTo = attrOr(element, "appendTo", "");
    StringRef onClick = attrOr(element, "onClick", "");
    StringRef style = attrOr(element, "style", "");
    auto button = Vx::make<Vx::Uix::Button>(text, buttonAction(element, result, onClick, action, navigate, appendTo));
    bool submit = action->view() == "submit", cancel = action->view() == "cancel";
    // An explicit style decides the look alone; a submit or cancel button is still recorded in the
    // result. Any other style text is ignored and the look follows from the button's attributes.
    if (style->view() == "secondary" || style->view() == "primary") {
        if (style->view() == "secondary")
            styler->styleSecondaryButton(button);
        else
            styler->stylePrimaryButton(button);
        // With several submit buttons in one form, the one built last is the one the result keeps.
        if (submit) result->submitButton = button;
        if (cancel) result->cancelButton = button;
    } else if (submit || !onClick->isEmpty()) {
        // Without an explicit style, a button that submits or runs a script gets the primary look.
        styler->stylePrimaryButton(button);
        if (submit) result->submitButton = button;
    } else if (appendTo->isEmpty()) {
        // This is the plain look, for cancel, for navigation alone and for buttons without an
        // action.
        styler->styleButton(button);
        if (cancel) result->cancelButton = button;
    } else {
        styler->stylePrimaryButton(button);
    }
    StringRef id = elementId(element);
    if (hasId(id)) result->addButton(id, button);
    return button;
}

ViewRef FormBuilder::buildImageButton(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    result->hasOwnButtons = true;
    Ref<Vx::Imaging::Image> image = loadDocumentImage(attrOr(element, "src", ""));
    // A picture that can't be loaded is replaced by a blank one, so the button still exists, can
    // be clicked and keeps its id.
    if (!image) image = blankIconImage();
    // The action follows the same precedence as a text button's, and each absent attribute is
    // passed as empty text, as buttonAction requires.
    auto button = Vx::make<Vx::Uix::ImageButton>(
        image, buttonAction(element, result, attrOr(element, "onClick", ""), attrOr(element, "action", ""),
                            attrOr(element, "navigate", ""), attrOr(element, "appendTo", "")));
    StringRef w = attr(element, "width"), h = attr(element, "height");
    // The icon size changes only when both sides are given; a width or height alone is ignored. A
    // side that is no number counts as 0.
    if (!isEmptyText(w) && !isEmptyText(h)) button->setIconSize(parseShortOr(w, 0), parseShortOr(h, 0));
    styler->styleImageButton(button);
    StringRef id = elementId(element);
    if (hasId(id)) result->addButton(id, button);
    return button;
}

ViewRef FormBuilder::buildImage(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    Ref<Vx::Imaging::Image> image = loadDocumentImage(attrOr(element, "src", ""));
    // The blank picture keeps the view in the layout and reachable by its id when the source can't
    // be loaded.
    if (!image) image = blankIconImage();
    auto view = Vx::make<Vx::Uix::ImageView>(image);
    // Both flags are on unless the attribute says otherwise, and any text but "true" or "1" turns
    // them off.
    view->scaleToFit = isTrue(attrOr(element, "scaleToFit", "true"));
    view->maintainAspectRatio = isTrue(attrOr(element, "maintainAspectRatio", "true"));
    StringRef w = attr(element, "width"), h = attr(element, "height");
    // Unlike the icon size of an image button, each side is applied by itself, so one can be set
    // and the other left to the view.
    if (!isEmptyText(w)) view->preferredWidth = parseShortOr(w, 0);
    if (!isEmptyText(h)) view->preferredHeight = parseShortOr(h, 0);
    StringRef id = elementId(element);
    if (hasId(id)) result->addImage(id, view);
    return view;
}

namespace {

// A canvas side: the decimal value in 16 bits, 64 when absent or no number.
double canvasSide(const FormBuilder& builder, const ElementRef& element, const char* name) {
    StringRef value = builder.attr(element, name);
    if (String::isNullOrEmpty(value)) return 64.0;
    // The cast reads the parsed number as unsigned 16 bits: a parsed -25536 becomes 65536 - 25536
    // = 40000.
    return static_cast<double>(static_cast<uint16_t>(FormBuilder::parseShortOr(value, 64)));
}

}  // namespace

ViewRef FormBuilder::buildPixelBuffer(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    Ref<PixelCanvas> canvas = PixelCanvas::create(canvasSide(*this, element, "width"), canvasSide(*this, element, "height"));
    StringRef color = attr(element, "color");
    // The canvas's current colour is also the fallback, so a colour that can't be read changes
    // nothing.
    if (!isEmptyText(color)) canvas->drawColor = parseColor(color, canvas->drawColor);
    StringRef id = elementId(element);
    if (hasId(id)) result->addPixelCanvas(id, canvas);
    return canvas;
}

ViewRef FormBuilder::buildJsCanvas(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // The sides follow the same rule as a pixel buffer's, 64 by 64 by default, but no colour is
    // read here.
    Ref<JsCanvas> canvas = JsCanvas::create(canvasSide(*this, element, "width"), canvasSide(*this, element, "height"));
    StringRef id = elementId(element);
    if (hasId(id)) result->addJsCanvas(id, canvas);
    return canvas;
}

ViewRef FormBuilder::buildTextArea(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // As with labels, go on with the editor that the styler returns.
    auto editor = styler->styleTextArea(Vx::make<Vx::Uix::TextEditor>());
    StringRef rows = attr(element, "rows");
    // The attribute sets the smallest number of visible lines. Text that is no number counts as 1.
    if (!isEmptyText(rows)) editor->minVisibleLines = parseShortOr(rows, 1);
    StringRef text = attr(element, "default");
    if (!isEmptyText(text)) editor->setText(text);
    if (isTrue(attr(element, "readOnly"))) editor->readOnly = true;
    StringRef id = elementId(element);
    if (hasId(id)) result->addField(id, editor);
    return editor;
}

// Stacks a bar of clickable labels above one content panel. A FormTabs object pairs each label
// with its page, and the labels' click actions tell it which one was chosen.
ViewRef FormBuilder::buildTabs(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto host = Vx::make<Vx::Uix::VStack>(0.0);
    host->growX = 1;
    host->growY = 1;
    // Applied after the two defaults above, so the element's own grow attributes can override
    // them.
    applyGrowAttrs(host, element);
    auto tabs = Vx::make<FormTabs>();
    tabs->activeTextPen = Pens::resolvePen(AppPen::textBright);
    tabs->inactiveTextPen = Pens::resolvePen(AppPen::text);
    tabs->activeBgPen = Pens::resolvePen(AppPen::accent);
    tabs->inactiveBgPen = Pens::resolvePen(AppPen::statusBg);
    auto bar = Vx::make<Vx::Uix::HStack>(2.0);
    bar->growX = 1;
    // The bar spreads across the width but takes no spare height, which leaves that to the content
    // panel.
    bar->growY = 0;
    auto content = Vx::make<Vx::Uix::Panel>();
    content->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    content->drawBorder = false;
    content->growX = 1;
    content->growY = 1;
    content->padding->left = 0;
    content->padding->top = 6;
    content->padding->right = 0;
    content->padding->bottom = 0;
    // The panel has to be in place before select() runs at the end of this method.
    tabs->contentPanel = content;
    auto tabElements = element->getChildElements(VX_STR("Tab"));
    for (int32_t i = 0; i < tabElements->getSize(); i++) {
        const ElementRef& tab = tabElements->get(i);
        StringRef title = tab->getAttribute(VX_STR("title"));
        if (isEmptyText(title)) title = VX_STR("Tab");
        // Each page is built now, not when its tab is first opened, and into the form's own
        // result. Fields on a tab that isn't showing are therefore registered too, and ids are
        // shared by all tabs of the form.
        ViewRef page = buildContainer(tab, result);
        auto label = styler->styleLabel(Vx::make<Vx::Uix::Label>(title));
        label->padding->left = 12;
        label->padding->top = 6;
        label->padding->right = 12;
        label->padding->bottom = 6;
        label->growX = 0;
        label->growY = 0;
        label->hoverEnabled = true;
        label->hoverBackgroundPen = Pens::resolvePen(AppPen::accent);
        // The labels' click actions own the strip; it links back to them plainly.
        label->onClick = [tabs](const ViewRef& clicked) { return tabs->clicked(clicked); };
        // The strip and the bar receive the labels in the same order, so position i means the same
        // tab in both.
        tabs->add(label, page);
        bar->addChild(label);
    }
    host->addChild(bar);
    host->addChild(content);
    // The default is the first tab, counted from 0.
    int32_t start = parseNonNegInt(attrOr(element, "selected", "0"), 99);
    // A number outside the tabs opens the first one: with three tabs, "selected" 3 fails the test
    // 3 < 3 and becomes 0.
    if (start < 0 || start >= tabElements->getSize()) start = 0;
    tabs->select(start);
    return host;
}

ViewRef FormBuilder::buildTable(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto table = Vx::make<Vx::Uix::TableView>();
    table->growX = 1;
    table->growY = 1;
    styler->styleTable(table);
    // Kept in a variable of its own because the pieces in the loop point into this text.
    StringRef columns = attr(element, "columns");
    for (std::string_view piece : commaPieces(columns)) {
        size_t colon = piece.find(':');
        // "Name:120" gives the title "Name" and the width 120, "Name:x" falls back to 100, and
        // "Name" gets the default width. A piece that starts with the colon, such as ":80", has no
        // title before it and is taken whole as the title.
        if (colon != std::string_view::npos && colon > 0) {
            Ref<String> title = String::fromUtf8(trimmedView(piece.substr(0, colon)));
            int32_t width = parseShortOr(String::fromUtf8(trimmedView(piece.substr(colon + 1))), 100);
            table->addColumn(title, width);
        } else {
            table->addColumn(String::fromUtf8(piece), defaultColumnWidth);
        }
    }
    StringRef rowHeight = attr(element, "rowHeight");
    if (!isEmptyText(rowHeight) && table->getBody()) {
        table->getBody()->rowHeight = parseShortOr(rowHeight, 16);
        // A height given by the form must hold, so the body may not measure its own and replace
        // it.
        table->getBody()->measureRowHeight = false;
    }
    // Done last, when the columns and the row height are settled.
    table->reload();
    StringRef id = elementId(element);
    if (hasId(id)) result->addTable(id, table);
    return table;
}

ViewRef FormBuilder::buildTree(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto tree = Vx::make<Vx::Uix::TreeView>();
    tree->growX = 1;
    tree->growY = 1;
    styler->styleTree(tree);
    StringRef indent = attr(element, "indent");
    // The indent is set before reloadTree() below, so the first load already uses it.
    if (!isEmptyText(indent)) tree->indent = parseShortOr(indent, 12);
    tree->reloadTree();
    StringRef id = elementId(element);
    if (hasId(id)) result->addTree(id, tree);
    return tree;
}

ViewRef FormBuilder::buildMarkdownView(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto view = Vx::make<MarkdownView>();
    view->growX = 1;
    view->growY = 1;
    view->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    view->textPen = Pens::resolvePen(AppPen::text);
    view->brightTextPen = Pens::resolvePen(AppPen::textBright);
    view->heading1Pen = Pens::resolvePen(AppPen::textBright);
    view->heading2Pen = Pens::resolvePen(AppPen::text);
    view->codeBackgroundPen = Pens::resolvePen(AppPen::editorBg);
    // Called once the view's pens are set, and before any text is rendered.
    view->restyleScrollbar();
    view->fitContentHeight = true;
    StringRef source = textOrInner(*this, element, "text");
    // Without text, in the attribute or in the element, the view stays empty; it can still be
    // found by its id.
    if (!isEmptyText(source)) view->renderSource(source);
    StringRef id = elementId(element);
    if (hasId(id)) result->addMarkdownView(id, view);
    return view;
}

// The text field is registered in the result but never placed in the form, so its value is
// collected with the others while nothing shows. It needs an id for that: without one, nothing
// refers to the field after this method.
ViewRef FormBuilder::buildHidden(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto field = Vx::make<Vx::Uix::TextField>();
    field->setText(attrOr(element, "default", ""));
    StringRef id = elementId(element);
    if (hasId(id)) result->addField(id, field);
    // The caller expects a view, so an empty one that claims no spare room stands in for the
    // field.
    auto placeholder = Vx::make<Vx::Uix::View>();
    placeholder->growX = 0;
    placeholder->growY = 0;
    return placeholder;
}

// An empty view that takes the spare room in both directions and so pushes its neighbours apart.
// It reads no attributes and registers nothing.
ViewRef FormBuilder::buildSpacer(const ElementRef&, const ResultRef&) {
    auto spacer = Vx::make<Vx::Uix::View>();
    spacer->growX = 1;
    spacer->growY = 1;
    return spacer;
}

// The result is not used: an id on this element has no effect, and its text can't be reached
// through the result.
ViewRef FormBuilder::buildWrappedText(const ElementRef& element, const ResultRef&) {
    VX_FRAME();
    auto view = Vx::make<Vx::Uix::WrappedTextView>();
    view->textPen = Pens::resolvePen(AppPen::text);
    view->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    view->growX = 1;
    view->setText(textOrInner(*this, element, "text"));
    return view;
}

ViewRef FormBuilder::buildPanel(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    auto panel = Vx::make<Vx::Uix::Panel>();
    int32_t preferred = parseNonNegInt(attr(element, "preferredWidth"), 32767);
    // A negative number means that no usable width was given. Zero is a valid width and is
    // applied.
    if (preferred >= 0) panel->preferredWidth = preferred;
    auto children = element->getElementChildren();
    // A panel holds one child, so only the first child element is built; several elements need a
    // container around them.
    if (!children->isEmpty()) {
        ViewRef child = buildOne(children->get(0), result);
        // buildOne may return no view, and the panel then stays empty.
        if (child) panel->setChild(child);
    }
    panel->drawBorder = false;
    int32_t all = parseNonNegInt(attr(element, "padding"), 32767);
    if (all < 0) all = 0;
    int32_t horizontal = parseNonNegInt(attr(element, "paddingH"), 32767);
    int32_t vertical = parseNonNegInt(attr(element, "paddingV"), 32767);
    // The attribute for one direction wins over the common one: "padding" 8 with "paddingH" 4
    // gives 4 horizontally and 8 vertically. With none of them set, both are 0.
    panel->setPadding(horizontal < 0 ? all : horizontal, vertical < 0 ? all : vertical);
    panel->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    int32_t pen = resolveAppPen(attr(element, "backgroundPen"));
    // The default pen set above stays unless the attribute names a known pen, which gives a number
    // of 0 or more.
    if (pen >= 0) panel->backgroundPen = static_cast<uint8_t>(pen);
    return panel;
}

ViewRef FormBuilder::buildScrollView(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    // Tested before the count goes up: with a limit of 3, the depths 0, 1 and 2 pass and a fourth
    // nested view fails.
    if (scrollViewDepth_ >= maxNestedScrollViews)
        VX_FAIL(String::fromUtf8("scroll views nested more than " + std::to_string(maxNestedScrollViews) +
                                 " deep make a form no window can show"));
    // The destructor lowers the count on each way out, also when building the child raises an
    // exception. renderListRows catches such exceptions and goes on with the same builder, so a
    // count left too high would refuse later scroll views.
    struct Inside {
        int32_t& depth;
        explicit Inside(int32_t& d) : depth(d) { depth++; }
        ~Inside() { depth--; }
    } inside(scrollViewDepth_);
    auto scroll = Vx::make<Vx::Uix::ScrollView>();
    // A scroll view asks for no height of its own: it takes the room left in its stack, as the
    // report dialog's does, or a stack would give it none and its content would never show.
    scroll->growX = 1;
    scroll->growY = 1;
    scroll->fillBackground = true;
    scroll->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    scroll->thumbPen = Pens::resolvePen(AppPen::muted);
    scroll->trackPen = Pens::resolvePen(AppPen::statusBg);
    scroll->thumbActivePen = Pens::resolvePen(AppPen::accent);
    auto children = element->getElementChildren();
    if (!children->isEmpty()) {
        // The child is built while the count is raised, which is how scroll views further down see
        // their depth. As in a panel, further child elements are ignored.
        ViewRef child = buildOne(children->get(0), result);
        if (child) scroll->setChild(child);
    }
    return scroll;
}

}  // namespace RiDir::Forms
