/*
 * Keeps the named parts of a built form and carries values between its widgets and the callers.
 * Each kind of part has two parallel lists, one of ids and one of objects, which the add methods
 * fill and firstFor searches from the front. Field values pass through readValue and setValue,
 * which choose by the widget's actual class. The collect methods walk the fields in the order they
 * were added and leave out those without a value, and switchView replaces the switcher's children
 * with one registered view.
 */
#include "ide/forms/FormBuildResult.h"

#include "ide/forms/JsCanvas.h"
#include "ide/forms/ListBinding.h"
#include "ide/forms/PixelCanvas.h"
#include "javascript/runtime/JsObject.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormBuildResult::StringRef;

namespace {

bool sameText(const StringRef& a, const StringRef& b) {
    // Two null names are equal, but a null and an empty one are not.
    if (!a || !b) return !a && !b;
    return a->view() == b->view();
}

// The first match wins, so of two parts added under one id only the earlier is found. An id and
// its object share an index, which is why the two lists must grow together. An unknown id gives
// null.
template <typename T>
Ref<T> firstFor(const Ref<FormBuildResult::Names>& ids, const Ref<FormBuildResult::Views<T>>& views,
                const StringRef& id) {
    for (int32_t i = 0; i < ids->getSize(); i++)
        if (sameText(ids->get(i), id)) return views->get(i);
    return nullptr;
}

bool isBlank(uint16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

StringRef trimBlanks(const StringRef& text) {
    // Cutting byte by byte cannot split a character: the bytes of a multi-byte UTF-8 character are
    // never equal to these ASCII blanks.
    std::string_view v = text->view();
    size_t start = 0, end = v.size();
    while (start < end && isBlank(static_cast<uint8_t>(v[start]))) start++;
    while (end > start && isBlank(static_cast<uint8_t>(v[end - 1]))) end--;
    // Only the ends are cut: " a b " gives "a b", and text made of blanks alone gives an empty
    // string.
    return String::fromUtf8(v.substr(start, end - start));
}

}  // namespace

// The lists start empty and not null, so lookups and loops need no check before the first part is
// added.
FormBuildResult::FormBuildResult()
    : link(Vx::make<Backlink<FormBuildResult>>(this)), fieldIds(Vx::make<Names>()), fieldViews(Vx::make<Views<Vx::Uix::View>>()), viewNames(Vx::make<Names>()),
      views(Vx::make<Views<Vx::Uix::View>>()), listIds(Vx::make<Names>()), lists(Vx::make<Views<ListBinding>>()),
      pixelCanvasIds(Vx::make<Names>()), pixelCanvases(Vx::make<Views<PixelCanvas>>()),
      jsCanvasIds(Vx::make<Names>()), jsCanvases(Vx::make<Views<JsCanvas>>()), buttonIds(Vx::make<Names>()),
      buttons(Vx::make<Views<Vx::Uix::View>>()), imageIds(Vx::make<Names>()),
      images(Vx::make<Views<Vx::Uix::ImageView>>()), markdownIds(Vx::make<Names>()),
      markdownViews(Vx::make<Views<Vx::Uix::View>>()), labelIds(Vx::make<Names>()),
      labels(Vx::make<Views<Vx::Uix::Label>>()), tableIds(Vx::make<Names>()),
      tables(Vx::make<Views<Vx::Uix::TableView>>()), treeIds(Vx::make<Names>()),
      trees(Vx::make<Views<Vx::Uix::TreeView>>()) {}

// Whoever still holds the link then finds null instead of a destroyed result.
FormBuildResult::~FormBuildResult() { link->target = nullptr; }

void FormBuildResult::addField(const StringRef& id, const Ref<Vx::Uix::View>& view) {
    // A field added again under a known id takes over the old slot, so field ids stay unique and
    // keep their order. The other add methods append without this search, and there the earlier
    // entry stays the one that is found.
    for (int32_t i = 0; i < fieldIds->getSize(); i++) {
        if (sameText(fieldIds->get(i), id)) {
            fieldViews->set(i, view);
            return;
        }
    }
    fieldIds->add(id);
    fieldViews->add(view);
}

void FormBuildResult::addView(const StringRef& name, const Ref<Vx::Uix::View>& view) {
    viewNames->add(name);
    views->add(view);
}
void FormBuildResult::addList(const StringRef& id, const Ref<ListBinding>& binding) {
    listIds->add(id);
    lists->add(binding);
}
void FormBuildResult::addPixelCanvas(const StringRef& id, const Ref<PixelCanvas>& canvas) {
    pixelCanvasIds->add(id);
    pixelCanvases->add(canvas);
}
void FormBuildResult::addJsCanvas(const StringRef& id, const Ref<JsCanvas>& canvas) {
    jsCanvasIds->add(id);
    jsCanvases->add(canvas);
}
void FormBuildResult::addButton(const StringRef& id, const Ref<Vx::Uix::View>& view) {
    buttonIds->add(id);
    buttons->add(view);
}
void FormBuildResult::addImage(const StringRef& id, const Ref<Vx::Uix::ImageView>& view) {
    imageIds->add(id);
    images->add(view);
}
void FormBuildResult::addMarkdownView(const StringRef& id, const Ref<Vx::Uix::View>& view) {
    markdownIds->add(id);
    markdownViews->add(view);
}
void FormBuildResult::addLabel(const StringRef& id, const Ref<Vx::Uix::Label>& label) {
    labelIds->add(id);
    labels->add(label);
}
void FormBuildResult::addTable(const StringRef& id, const Ref<Vx::Uix::TableView>& table) {
    tableIds->add(id);
    tables->add(table);
}
void FormBuildResult::addTree(const StringRef& id, const Ref<Vx::Uix::TreeView>& tree) {
    treeIds->add(id);
    trees->add(tree);
}

Ref<Vx::Uix::View> FormBuildResult::getView(const StringRef& name) const { return firstFor(viewNames, views, name); }
Ref<ListBinding> FormBuildResult::getList(const StringRef& id) const { return firstFor(listIds, lists, id); }
Ref<PixelCanvas> FormBuildResult::getPixelCanvas(const StringRef& id) const {
    return firstFor(pixelCanvasIds, pixelCanvases, id);
}
Ref<JsCanvas> FormBuildResult::getJsCanvas(const StringRef& id) const { return firstFor(jsCanvasIds, jsCanvases, id); }
Ref<Vx::Uix::View> FormBuildResult::getButton(const StringRef& id) const { return firstFor(buttonIds, buttons, id); }
Ref<Vx::Uix::ImageView> FormBuildResult::getImage(const StringRef& id) const { return firstFor(imageIds, images, id); }
Ref<Vx::Uix::View> FormBuildResult::getMarkdownView(const StringRef& id) const {
    return firstFor(markdownIds, markdownViews, id);
}
Ref<Vx::Uix::Label> FormBuildResult::getLabel(const StringRef& id) const { return firstFor(labelIds, labels, id); }
Ref<Vx::Uix::TableView> FormBuildResult::getTable(const StringRef& id) const { return firstFor(tableIds, tables, id); }
Ref<Vx::Uix::TreeView> FormBuildResult::getTree(const StringRef& id) const { return firstFor(treeIds, trees, id); }

Ref<Vx::Uix::View> FormBuildResult::fieldView(const StringRef& id) const { return firstFor(fieldIds, fieldViews, id); }

// Null means that there is no value: no view, a widget of another class, or a drop-down with
// nothing selected. An empty text field is different, as its empty text is a value.
StringRef FormBuildResult::readValue(const Ref<Vx::Uix::View>& view) {
    VX_FRAME();
    if (!view) return nullptr;
    if (auto* editor = dynamic_cast<Vx::Uix::TextEditor*>(view.get())) return editor->getText();
    if (auto* field = dynamic_cast<Vx::Uix::TextField*>(view.get())) return field->getText();
    if (auto* drop = dynamic_cast<Vx::Uix::DropDown*>(view.get())) {
        // A drop-down without a selected item has no value (its label reads as "").
        int32_t index = drop->getSelectedIndex();
        // With 3 items, only indexes 0 to 2 count as a selection.
        return index >= 0 && index < drop->getItemCount() ? drop->getSelectedLabel() : nullptr;
    }
    // A check box has a value in both states, so it is never left out of the collected values.
    if (auto* box = dynamic_cast<Vx::Uix::CheckBox*>(view.get())) return box->isChecked() ? VX_STR("true") : VX_STR("false");
    return nullptr;
}

StringRef FormBuildResult::valueOf(const StringRef& id) const {
    // Here an unknown field, a field without a value and an empty text all come out as empty text,
    // so callers need no null check but cannot tell them apart.
    StringRef value = readValue(fieldView(id));
    return value ? value : String::empty();
}

bool FormBuildResult::setValue(const StringRef& id, const StringRef& value) {
    VX_FRAME();
    Ref<Vx::Uix::View> view = fieldView(id);
    if (!view) return false;
    if (auto* editor = dynamic_cast<Vx::Uix::TextEditor*>(view.get())) {
        editor->setText(value);
    } else if (auto* field = dynamic_cast<Vx::Uix::TextField*>(view.get())) {
        field->setText(value);
    } else if (auto* box = dynamic_cast<Vx::Uix::CheckBox*>(view.get())) {
        // Only the exact text "true" checks the box; null, "True" and "1" all uncheck it.
        box->setChecked(value && value->view() == "true");
    } else if (auto* drop = dynamic_cast<Vx::Uix::DropDown*>(view.get())) {
        drop->setSelectedLabel(value);
    } else {
        // The caller gets the same false for a widget that takes no value as for an unknown id.
        return false;
    }
    return true;
}

bool FormBuildResult::setOptions(const StringRef& id, const StringRef& options) {
    VX_FRAME();
    // The cast turns the null of an unknown id into null as well, so one test covers both cases.
    // The plain pointer stays valid because fieldViews still holds the view.
    auto* drop = dynamic_cast<Vx::Uix::DropDown*>(fieldView(id).get());
    if (!drop) return false;
    // The selection has to be read before the items are cleared, or there would be nothing left to
    // restore.
    StringRef previous = readValue(fieldView(id));
    drop->clearItems();
    StringRef first;
    bool previousOffered = false;
    std::string_view all = options ? options->view() : std::string_view();
    size_t start = 0;
    // For "red, ,blue" the pieces start at 0, 4 and 6; the middle one is blank and is skipped,
    // which leaves the items red and blue. Equality is let in for empty options and for a comma at
    // the very end: both give one last empty piece, and the missing comma then ends the loop.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        size_t end = comma == std::string_view::npos ? all.size() : comma;
        StringRef piece = trimBlanks(String::fromUtf8(all.substr(start, end - start)));
        if (!piece->isEmpty()) {
            drop->addItem(piece);
            if (!first) first = piece;
            if (previous && sameText(previous, piece)) previousOffered = true;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The user's choice survives if it is still offered: with items red and blue, a previous
    // "blue" stays, while "green" falls back to "red". With no items at all, no label is set.
    if (previousOffered)
        drop->setSelectedLabel(previous);
    else if (first)
        drop->setSelectedLabel(first);
    drop->requestRepaint();
    return true;
}

Ref<FormBuildResult::ValueMap> FormBuildResult::collectValues() const {
    VX_FRAME();
    auto map = Vx::make<ValueMap>();
    for (int32_t i = 0; i < fieldIds->getSize(); i++) {
        StringRef value = readValue(fieldViews->get(i));
        // A field without a value gets no key, so a reader can tell it from a field whose text is
        // empty.
        if (value) map->set(fieldIds->get(i), value);
    }
    return map;
}

Ref<Vx::Json::JsonObject> FormBuildResult::collectAsJson() const {
    VX_FRAME();
    auto object = Vx::make<Vx::Json::JsonObject>();
    for (int32_t i = 0; i < fieldIds->getSize(); i++) {
        StringRef value = readValue(fieldViews->get(i));
        // Every value is stored as text, so a checked box is the string "true" and not a JSON
        // boolean.
        if (value) object->putString(fieldIds->get(i), value);
    }
    return object;
}

Vx::Js::JsValue FormBuildResult::collectAsJs(Vx::Js::JsHeap& heap) const {
    VX_FRAME();
    // The object is made in the caller's heap, so the returned value is to be used with the
    // runtime that owns that heap.
    auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
    for (int32_t i = 0; i < fieldIds->getSize(); i++) {
        StringRef value = readValue(fieldViews->get(i));
        // A script must compare the text of a check box: the string "false" counts as true in a
        // plain JavaScript condition.
        if (value) object->set(fieldIds->get(i), Vx::Js::JsValue::fromString(value));
    }
    return Vx::Js::JsValue::fromObject(object);
}

void FormBuildResult::switchView(const StringRef& name) {
    VX_FRAME();
    if (!viewSwitcher) return;
    // The lookup comes before anything is removed, so an unknown name leaves the current view in
    // place and not an empty switcher.
    Ref<Vx::Uix::View> view = getView(name);
    if (!view) return;
    // The removed view lives on in `views`, so it can be shown again later, and its fields are
    // still read by the collect methods while it is hidden.
    viewSwitcher->removeChildren();
    viewSwitcher->addChild(view);
}

}  // namespace RiDir::Forms
