// The build driver of RiDir::Forms::FormBuilder: roots, views, containers, placeholders, and
// the parsing of numbers, colours, pen names, paths and images. The element kinds are in
// FormElements.cpp, lists and rows in FormLists.cpp.
#include "ide/forms/FormBuilder.h"

#include <limits>

#include "foundation/imaging/PngLoader.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/program/Program.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormBuilder::StringRef;
using ElementRef = FormBuilder::ElementRef;
using ViewRef = FormBuilder::ViewRef;

namespace {

// The comparison is exact and case-sensitive, so a "form" element is not taken for "Form".
bool tagIs(const ElementRef& element, std::string_view name) { return element->tagName->view() == name; }

// Gives the attribute as written in the document, with any ${name} still in it. Names, spacing,
// colours and startView are read this way; use attr or commandAttr where placeholders have to be
// filled.
StringRef rawAttribute(const ElementRef& element, const char* name) {
    return element->getAttribute(String::fromUtf8(name));
}
}  // namespace

// The styler exists from construction on, because build uses it for the Cancel/OK row without a
// null check. assetsBase starts as empty text, and build keeps it non-null as well.
FormBuilder::FormBuilder() : styler(Vx::make<AppStyler>()), assetsBase(String::empty()) {}

// Works in three stages: store the caller's hooks, build the content while filling one shared
// result, then wrap that content in a padded panel. The panel, not the content container, becomes
// result->root.
Ref<FormBuildResult> FormBuilder::build(const ElementRef& document, const Ref<Vx::Uix::LayeredPane>& layer,
                                        const StringRef& base, ClickAction submit, ClickAction cancel,
                                        NameAction navigate, NameAction appendTo, CommandRunner runner) {
    VX_FRAME();
    // The layer, the assets base and the actions go into members before anything is built, since
    // the element builders receive just the element and the result and have to find the rest on
    // the builder.
    popupLayer = layer;
    assetsBase = base ? base : String::empty();
    onSubmit = std::move(submit);
    onCancel = std::move(cancel);
    onNavigate = std::move(navigate);
    onAppendTo = std::move(appendTo);
    commandRunner = std::move(runner);
    auto result = Vx::make<FormBuildResult>();

    // A parsed file arrives as "#document", and its ViewTemplate child is preferred over its Form
    // child. With neither, root stays "#document", which buildContainer passes to buildOne, so the
    // form shows the label "[unknown: #document]" instead of failing.
    ElementRef root = document;
    if (tagIs(document, "#document")) {
        ElementRef found = document->getChildElement(VX_STR("ViewTemplate"));
        if (!found) found = document->getChildElement(VX_STR("Form"));
        if (found) root = found;
    }

    ViewRef container;
    // A single direct "View" child is enough to choose the multi-view form. That branch adds no
    // Cancel/OK row, even under a "Form", so submitButton and cancelButton are not set here.
    if (!root->getChildElements(VX_STR("View"))->isEmpty()) {
        container = buildMultiView(root, result);
    } else {
        container = buildContainer(root, result);
        // hasOwnButtons has to be read after buildContainer returns, because the result is filled
        // while the children are being built. A "ViewTemplate" root gets no automatic row in
        // either case.
        if (tagIs(root, "Form") && !result->hasOwnButtons) {
            auto row = Vx::make<Vx::Uix::HStack>(4.0);
            ClickAction cancelAction = onCancel, submitAction = onSubmit;
            auto cancelButton = styler->styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Cancel"), cancelAction));
            auto okButton = styler->stylePrimaryButton(Vx::make<Vx::Uix::Button>(VX_STR("OK"), submitAction));
            row->addChild(cancelButton);
            row->addChild(okButton);
            // The row is added last, so it stands below the form's elements. For a "Form" root the
            // container is the VStack made in buildContainer, which is why the cast finds a group.
            if (auto* stack = dynamic_cast<Vx::Uix::ViewGroup*>(container.get())) stack->addChild(row);
            result->submitButton = okButton;
            result->cancelButton = cancelButton;
        }
    }

    auto panel = Vx::make<Vx::Uix::Panel>();
    panel->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    panel->drawBorder = false;
    panel->setBorderWidths(0);
    panel->setPadding(10, 10);
    panel->growX = 1;
    // By default the panel takes spare width but no spare height. The root's growX and growY are
    // applied after these defaults so that they can override them; the same attributes were
    // already applied to the container inside.
    panel->growY = 0;
    panel->setChild(container);
    applyGrowAttrs(panel, root);
    result->root = panel;
    return result;
}

// Builds all the views up front but puts at most one into the host; the named ones stay registered
// in the result under their names. Fields of a view that is not shown therefore exist from the
// start.
ViewRef FormBuilder::buildMultiView(const ElementRef& root, const Ref<FormBuildResult>& result) {
    VX_FRAME();
    auto host = Vx::make<Vx::Uix::VStack>(0.0);
    host->growX = 1;
    host->growY = 0;
    applyGrowAttrs(host, root);
    result->viewSwitcher = host;
    StringRef firstName;
    auto views = root->getChildElements(VX_STR("View"));
    for (int32_t i = 0; i < views->getSize(); i++) {
        const ElementRef& view = views->get(i);
        StringRef name = rawAttribute(view, "name");
        ViewRef container = buildContainer(view, result);
        // A view without a name is still built, so whatever its elements register stays in the
        // result, but its container is dropped because no name could bring it up. firstName keeps
        // the first non-empty name as the default start view.
        if (!String::isNullOrEmpty(name)) {
            result->addView(name, container);
            if (!firstName) firstName = name;
        }
    }
    // The start view is looked up through the result, so this has to follow the loop that
    // registers the views. A startView that matches no registered name leaves the host empty; the
    // first view is used only when the attribute is absent or empty.
    StringRef start = rawAttribute(root, "startView");
    if (String::isNullOrEmpty(start)) start = firstName;
    if (start) {
        ViewRef shown = result->getView(start);
        if (shown) host->addChild(shown);
    }
    return host;
}

// Makes the stack for a container element and fills it through buildOne, which calls back here for
// nested stacks; this mutual recursion walks the whole tree in document order.
ViewRef FormBuilder::buildContainer(const ElementRef& element, const Ref<FormBuildResult>& result) {
    VX_FRAME();
    Ref<Vx::Uix::ViewGroup> stack;
    if (tagIs(element, "ViewTemplate") || tagIs(element, "Form") || tagIs(element, "VStack") || tagIs(element, "View") ||
        tagIs(element, "Tab")) {
        stack = Vx::make<Vx::Uix::VStack>(spacingFor(element));
    } else if (tagIs(element, "HStack")) {
        stack = Vx::make<Vx::Uix::HStack>(spacingFor(element));
    } else {
        // An element that is no container gets a wrapper stack around its single widget. This
        // cannot loop: the names buildOne sends back here, VStack, HStack and View, are all
        // handled by the branches above.
        auto wrapper = Vx::make<Vx::Uix::VStack>(defaultSpacing);
        ViewRef only = buildOne(element, result);
        if (only) wrapper->addChild(only);
        return wrapper;
    }
    applyGrowAttrs(stack, element);
    auto children = element->getElementChildren();
    for (int32_t i = 0; i < children->getSize(); i++) {
        ViewRef child = buildOne(children->get(i), result);
        // A builder may return null for an element with nothing to place, and such a child is
        // skipped rather than added.
        if (child) stack->addChild(child);
    }
    return stack;
}

// Chooses the builder by exact tag name, then applies the attributes common to all kinds. A new
// element kind needs a branch here, or it shows as the unknown label. "Tab", "Form" and
// "ViewTemplate" have no branch, so as ordinary children they show as unknown too.
ViewRef FormBuilder::buildOne(const ElementRef& element, const Ref<FormBuildResult>& result) {
    VX_FRAME();
    std::string_view name = element->tagName->view();
    ViewRef view;
    if (name == "VStack" || name == "HStack" || name == "View")
        view = buildContainer(element, result);
    else if (name == "Label")
        view = buildLabel(element, result);
    else if (name == "TextField")
        view = buildTextField(element, result);
    else if (name == "DropDown")
        view = buildDropDown(element, result);
    else if (name == "CheckBox")
        view = buildCheckBox(element, result);
    else if (name == "Button")
        view = buildButton(element, result);
    else if (name == "ImageButton")
        view = buildImageButton(element, result);
    else if (name == "Image")
        view = buildImage(element, result);
    else if (name == "List")
        view = buildList(element, result);
    else if (name == "PixelBuffer")
        view = buildPixelBuffer(element, result);
    else if (name == "JsCanvas")
        view = buildJsCanvas(element, result);
    else if (name == "TextArea")
        view = buildTextArea(element, result);
    else if (name == "Tabs")
        view = buildTabs(element, result);
    else if (name == "Table")
        view = buildTable(element, result);
    else if (name == "Tree")
        view = buildTree(element, result);
    else if (name == "Hidden")
        view = buildHidden(element, result);
    else if (name == "Spacer")
        view = buildSpacer(element, result);
    else if (name == "WrappedTextView")
        view = buildWrappedText(element, result);
    else if (name == "MarkdownView")
        view = buildMarkdownView(element, result);
    else if (name == "Panel")
        view = buildPanel(element, result);
    else if (name == "ScrollView")
        view = buildScrollView(element, result);
    else
        view = Vx::make<Vx::Uix::Label>(String::concat({VX_STR("[unknown: ").get(), element->tagName.get(), VX_STR("]").get()}));
    // These run after the element's own builder, so colours and grow values written in the
    // document replace what the builder or the styler set. The unknown-name label passes through
    // here as well.
    if (view) {
        applyVisualAttrs(view, element);
        applyGrowAttrs(view, element);
    }
    return view;
}

// The value is read as whole digits: "12" gives 12.0, while "1.5" or "-3" falls back to
// defaultSpacing, which is 6 unless a caller changed it.
double FormBuilder::spacingFor(const ElementRef& element) const {
    StringRef raw = rawAttribute(element, "spacing");
    if (String::isNullOrEmpty(raw)) return defaultSpacing;
    return static_cast<double>(parseShortOr(raw, static_cast<int32_t>(defaultSpacing)));
}

// Each axis is set on its own, and only by a valid value. With growX="2" and growY="300", growX
// becomes 2 and growY keeps what the view had, since 300 does not fit the byte it is stored in.
void FormBuilder::applyGrowAttrs(const ViewRef& view, const ElementRef& element) const {
    StringRef gx = attr(element, "growX");
    if (!String::isNullOrEmpty(gx)) {
        int32_t v = parseGrowValue(gx);
        if (v >= 0) view->growX = static_cast<uint8_t>(v);
    }
    StringRef gy = attr(element, "growY");
    if (!String::isNullOrEmpty(gy)) {
        int32_t v = parseGrowValue(gy);
        if (v >= 0) view->growY = static_cast<uint8_t>(v);
    }
}

// Colours are parsed first and then set on the kinds that have a matching property; a colour that
// is absent or unreadable leaves the present one alone. An image button takes no text colour, a
// label takes no pressed or border colours, and other widgets ignore all of them. The values are
// raw, so a ${name} here does not parse and counts as absent.
void FormBuilder::applyVisualAttrs(const ViewRef& view, const ElementRef& element) {
    auto background = parseColorOpt(rawAttribute(element, "backgroundColor"));
    auto hover = parseColorOpt(rawAttribute(element, "hoverBackgroundColor"));
    auto active = parseColorOpt(rawAttribute(element, "activeBackgroundColor"));
    auto text = parseColorOpt(rawAttribute(element, "textColor"));
    auto border = parseColorOpt(rawAttribute(element, "borderColor"));
    auto hoverBorder = parseColorOpt(rawAttribute(element, "hoverBorderColor"));
    if (auto* button = dynamic_cast<Vx::Uix::Button*>(view.get())) {
        if (background) button->backgroundColor = background;
        if (hover) button->hoverBackgroundColor = hover;
        if (active) button->pressedBackgroundColor = active;
        if (text) button->textColor = text;
        if (border) button->borderColor = border;
        if (hoverBorder) button->hoverFrameColor = hoverBorder;
    } else if (auto* image = dynamic_cast<Vx::Uix::ImageButton*>(view.get())) {
        if (background) image->backgroundColor = background;
        if (hover) image->hoverBackgroundColor = hover;
        if (active) image->pressedBackgroundColor = active;
        if (border) image->borderColor = border;
        if (hoverBorder) image->hoverFrameColor = hoverBorder;
    } else if (auto* label = dynamic_cast<Vx::Uix::Label*>(view.get())) {
        if (background) label->backgroundColor = background;
        if (hover) {
            label->hoverBackgroundColor = hover;
            // A hover colour also switches hover handling on for the label; the two button kinds
            // need no such flag here.
            label->hoverEnabled = true;
        }
        if (text) label->textColor = text;
    }
}

StringRef FormBuilder::substituted(const StringRef& raw, bool quoted) const {
    if (!raw) return nullptr;
    // With no variable map at all the text comes back untouched, placeholders included. An empty
    // map is different: the text then goes through interpolate.
    if (!rowVariables && !variables) return raw;
    // One pass over the template, a row's values before the form's: what a value brings is
    // never filled again, so a row value holding "${name}" stays as written and a form
    // variable cannot reach a command line unquoted through it.
    auto names = Vx::make<ValueMap>();
    // The form's values go in first and the row's second, so a row value overwrites a form value
    // of the same name. With name=a in the form and name=b in the row, ${name} becomes b. Swapping
    // the two blocks would reverse that precedence.
    if (variables) {
        Vx::Ref<Vx::Collections::List<StringRef>> keys = variables->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) names->set(keys->get(i), variables->get(keys->get(i)));
    }
    if (rowVariables) {
        Vx::Ref<Vx::Collections::List<StringRef>> keys = rowVariables->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) names->set(keys->get(i), rowVariables->get(keys->get(i)));
    }
    return Program::interpolate(raw, names, quoted);
}

StringRef FormBuilder::attr(const ElementRef& element, const char* name) const {
    return substituted(rawAttribute(element, name), false);
}

StringRef FormBuilder::commandAttr(const ElementRef& element, const char* name) const {
    return substituted(rawAttribute(element, name), true);
}

StringRef FormBuilder::attrOr(const ElementRef& element, const char* name, const char* fallback) const {
    StringRef value = attr(element, name);
    // The fallback also replaces an attribute that is present but empty, or that became empty once
    // its placeholders were filled.
    return String::isNullOrEmpty(value) ? String::fromUtf8(fallback) : value;
}

// Returns -1 for empty text, for any character that is not a digit (a sign or a space included)
// and for a value above max. The limit is tested after each digit, so the 64-bit sum cannot
// overflow however long the text is. With max 255, "256" goes 2, 25, 256 and is refused.
int32_t FormBuilder::parseNonNegInt(const StringRef& text, int32_t max) {
    if (String::isNullOrEmpty(text)) return -1;
    int64_t value = 0;
    for (char c : text->view()) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > max) return -1;
    }
    return static_cast<int32_t>(value);
}

// Unlike parseNonNegInt, a number that is too large is clamped, not refused. "99999999999" reaches
// 999999999 after nine digits, the tenth would make 9999999999, and the result stays at
// 2147483647. Later characters are still checked, so a trailing letter gives the fallback.
int32_t FormBuilder::parseShortOr(const StringRef& text, int32_t fallback) {
    if (String::isNullOrEmpty(text)) return fallback;
    constexpr int64_t top = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : text->view()) {
        if (c < '0' || c > '9') return fallback;
        // A long run of digits stays at the top instead of wrapping into a small or negative value.
        if (value < top) value = std::min<int64_t>(top, value * 10 + (c - '0'));
    }
    return static_cast<int32_t>(value);
}

// The limit of 255 matches the uint8_t that applyGrowAttrs casts to; a higher limit would let
// large values wrap in that cast.
int32_t FormBuilder::parseGrowValue(const StringRef& text) { return parseNonNegInt(text, 255); }

std::optional<uint32_t> FormBuilder::parseColorOpt(const StringRef& text) {
    // Requiring at least three characters makes the look at v[1] valid and leaves at least one
    // digit after a "0x" prefix. The prefix itself is optional: "FF8000" reads the same as
    // "#FF8000".
    if (!text || text->length() <= 2) return std::nullopt;
    std::string_view v = text->view();
    if (v[0] == '#')
        v.remove_prefix(1);
    else if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v.remove_prefix(2);
    uint32_t value = 0;
    for (char c : v) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = (value << 4) | digit;
    }
    // Six digits carry no alpha, so the top byte is filled in: "#FF8000" gives 0xFFFF8000. Eight
    // digits are taken whole, as in "0x80FF0000". Any other count is refused, which also discards
    // longer input whose leading digits were shifted out of value.
    if (v.size() == 6) return value | 0xFF000000u;
    if (v.size() == 8) return value;
    return std::nullopt;
}

uint32_t FormBuilder::parseColor(const StringRef& text, uint32_t fallback) {
    auto color = parseColorOpt(text);
    return color ? *color : fallback;
}

// The names match exactly, so "Accent" is not "accent". Empty or unknown names give -1, which a
// caller has to test for before using the result as a pen.
int32_t FormBuilder::resolveAppPen(const StringRef& name) {
    if (String::isNullOrEmpty(name)) return -1;
    static constexpr struct {
        const char* name;
        AppPen::Value pen;
    } named[] = {
        {"editorBg", AppPen::editorBg}, {"text", AppPen::text},         {"textBright", AppPen::textBright},
        {"selection", AppPen::selection}, {"sidebarBg", AppPen::sidebarBg}, {"accent", AppPen::accent},
        {"statusBg", AppPen::statusBg}, {"muted", AppPen::muted},       {"border", AppPen::border},
        {"textDim", AppPen::textDim},   {"gitGreen", AppPen::gitGreen}, {"linkOrange", AppPen::linkOrange},
        {"hoverBg", AppPen::hoverBg},
    };
    for (const auto& entry : named)
        if (name->view() == entry.name) return Pens::resolvePen(entry.pen);
    return -1;
}

// A colon anywhere in the path counts as absolute, not just one after a leading volume name, so
// "icons/a:b.png" is not joined to a base.
bool FormBuilder::isAbsolute(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return false;
    std::string_view v = path->view();
    return v[0] == '/' || v.find(':') != std::string_view::npos;
}

// A separator is added only when the base does not end in one: "img" and "a.png" give "img/a.png",
// and "img/" gives the same. A base ending in ':' is joined directly.
StringRef FormBuilder::joinPath(const StringRef& base, const StringRef& path) {
    if (String::isNullOrEmpty(base)) return path;
    if (base->view().back() == '/' || base->view().back() == ':') return base + path;
    return String::concat({base.get(), VX_STR("/").get(), path.get()});
}

// Null covers an empty source, a file that cannot be opened and data that does not decode, so
// callers need a single check for having no picture.
Ref<Vx::Imaging::Image> FormBuilder::loadImageOrNull(const StringRef& src, const StringRef& base) {
    VX_FRAME();
    if (String::isNullOrEmpty(src)) return nullptr;
    StringRef path = !String::isNullOrEmpty(base) && !isAbsolute(src) ? joinPath(base, src) : src;
    // Only a regular file, decoded from what was opened: a named pipe or a device would block
    // the build, also one swapped in after a look at the name.
    Vx::IO::ConfinedFolder::Descriptor file;
    if (Vx::IO::ConfinedFolder::openFileAnywhere(path->toStdString(), file) != 0) return nullptr;
    try {
        return Vx::Imaging::Png::PngLoader::loadFromDescriptor(file.get());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

Ref<Vx::Imaging::Image> FormBuilder::loadDocumentImage(const StringRef& src) {
    VX_FRAME();
    if (String::isNullOrEmpty(extensionName)) return loadImageOrNull(src, assetsBase);
    if (String::isNullOrEmpty(src)) return nullptr;
    StringRef path = !String::isNullOrEmpty(assetsBase) && !isAbsolute(src) ? joinPath(assetsBase, src) : src;
    Vx::IO::ConfinedFolder::Descriptor file;
    // Starting from `outside` sends every case that does not reach the extension's folder to the
    // permission check below: no folder set, a folder that cannot be opened, or a path not beneath
    // it.
    int error = Vx::IO::ConfinedFolder::outside;
    if (!String::isNullOrEmpty(extensionFolder)) {
        try {
            auto beneath = Vx::make<Vx::IO::ConfinedFolder>(extensionFolder);
            std::string relative;
            if (beneath->relativeOfNamed(path->view(), relative)) error = beneath->openFile(relative, file);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // An extension folder that is gone holds no picture; outside it the grant decides.
        }
    }
    // Only `outside` leads to the permission check. Any other error from opening beneath the
    // folder, such as a missing file, skips it and ends as null without a second attempt by full
    // path.
    if (error == Vx::IO::ConfinedFolder::outside) {
        try {
            Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.read"));
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            // insert reports whether the path is new, so a picture repeated in many list rows
            // prints one line per builder. The picture is still refused each time.
            if (refusedImages_.insert(path->toStdString()).second)
                Vx::Lang::LogLine::print(String::concat(
                    {VX_STR("[form] image '").get(), path.get(), VX_STR("' not shown: ").get(), e.message().get()}));
            return nullptr;
        }
        // This open comes after require has returned without raising; moving it earlier would open
        // the file before the grant is known.
        error = Vx::IO::ConfinedFolder::openFileAnywhere(path->toStdString(), file);
    }
    if (error != 0) return nullptr;
    try {
        return Vx::Imaging::Png::PngLoader::loadFromDescriptor(file.get());
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

// Gives a new 1 by 1 image at each call, its one pixel set to 0, which in ARGB is fully
// transparent. It can stand where an image object is needed but nothing should show.
Ref<Vx::Imaging::Image> FormBuilder::blankIconImage() {
    Ref<Vx::Imaging::Image> image = Vx::Imaging::Image::createARGB(1, 1);
    image->getPixelColors()->data()[0] = 0;
    return image;
}

}  // namespace RiDir::Forms
