/*
 * Prints a built form as indented text. First the ids in the result are gathered into a map from
 * view to id text, then the view tree is walked from the root and each view's line looks its ids
 * up there. Fields outside the tree are added at the end. The map holds plain pointers, so it is
 * of use only while the result keeps its views alive; print makes a new one for each call.
 */
#include "ide/forms/FormTreePrinter.h"

#include <string>
#include <unordered_map>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/xml/XmlParser.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormSidebar.h"
#include "ide/forms/JsCanvas.h"
#include "ide/forms/PixelCanvas.h"
#include "ide/forms/Row.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;

namespace {

using IdMap = std::unordered_map<const Vx::Uix::View*, std::string>;

// The names and views of one kind run in step, so index i pairs them. A view registered more than
// once collects its entries on one line, in the order of print's calls: a view that is both field
// a and view b gets "field=a view=b".
template <typename T>
void noteIds(IdMap& ids, const Ref<FormBuildResult::Names>& names, const Ref<FormBuildResult::Views<T>>& views,
             const char* kind) {
    for (int32_t i = 0; i < names->getSize(); i++) {
        std::string& entry = ids[views->get(i).get()];
        if (!entry.empty()) entry += ' ';
        entry += kind;
        entry += '=';
        entry += names->get(i)->view();
    }
}

// Newlines, quotes and backslashes are escaped, so the text stays on one line and its end is
// clear: the three characters a"b come out as "a\"b", outer quotes included. Null text gives an
// empty pair of quotes.
void quoted(std::string& out, const Ref<String>& text) {
    out += '"';
    if (text) {
        for (char c : text->view()) {
            if (c == '\n')
                out += "\\n";
            else if (c == '"' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
    }
    out += '"';
}

// Writes one line for the view and then calls itself for its children, with two spaces of indent
// per level, so depth 3 starts with six. A null view writes nothing, which lets a panel without a
// child pass through.
void printView(std::string& out, const Ref<Vx::Uix::View>& view, int depth, const IdMap& ids) {
    if (!view) return;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += view->classRecord().shortName();
    auto found = ids.find(view.get());
    if (found != ids.end()) out += " " + found->second;
    Vx::Uix::View* v = view.get();
    // The first cast that succeeds decides what is shown, so a class derived from another in this
    // chain has to be tested before its base.
    if (auto* label = dynamic_cast<Vx::Uix::Label*>(v)) {
        out += ' ';
        quoted(out, label->text);
    } else if (auto* button = dynamic_cast<Vx::Uix::Button*>(v)) {
        out += ' ';
        quoted(out, button->text);
    } else if (auto* box = dynamic_cast<Vx::Uix::CheckBox*>(v)) {
        out += ' ';
        quoted(out, box->text);
        out += box->isChecked() ? " checked" : "";
    } else if (auto* field = dynamic_cast<Vx::Uix::TextField*>(v)) {
        out += " value=";
        quoted(out, field->getText());
    } else if (auto* drop = dynamic_cast<Vx::Uix::DropDown*>(v)) {
        out += " items=[";
        for (int32_t i = 0; i < drop->getItemCount(); i++) {
            if (i) out += ',';
            out += drop->getItem(i)->view();
        }
        out += "] selected=";
        quoted(out, drop->getSelectedLabel());
    } else if (auto* row = dynamic_cast<Row*>(v)) {
        out += " command=";
        quoted(out, row->command);
        if (row->interactive) out += " interactive";
        if (row->selected) out += " selected";
    } else if (auto* pixels = dynamic_cast<PixelCanvas*>(v)) {
        out += " " + std::to_string(static_cast<int64_t>(pixels->buffer->bufferWidth)) + "x" +
               std::to_string(static_cast<int64_t>(pixels->buffer->bufferHeight));
    } else if (auto* canvas = dynamic_cast<JsCanvas*>(v)) {
        out += " " + std::to_string(static_cast<int64_t>(canvas->canvasWidth)) + "x" +
               std::to_string(static_cast<int64_t>(canvas->canvasHeight));
    } else if (auto* table = dynamic_cast<Vx::Uix::TableView*>(v)) {
        out += " columns=[";
        // Each column is its title and whole-number width, such as columns=[Name:120,Size:60].
        for (int32_t i = 0; i < table->columnCount(); i++) {
            if (i) out += ',';
            out += table->getColumn(i)->title->view();
            out += ':' + std::to_string(static_cast<int64_t>(table->getColumn(i)->width));
        }
        out += ']';
    }
    if (view->growX || view->growY)
        out += " grow=" + std::to_string(view->growX) + "," + std::to_string(view->growY);
    out += '\n';
    // Composite widgets (a table's header and body, a button's caption) are printed whole.
    if (dynamic_cast<Vx::Uix::TableView*>(v) || dynamic_cast<Vx::Uix::Button*>(v)) return;
    // The single-child containers return after their child, so that one which is a ViewGroup too
    // doesn't print that child again below.
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(v)) {
        printView(out, panel->getChild(), depth + 1, ids);
        return;
    }
    if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(v)) {
        printView(out, scroll->getChild(), depth + 1, ids);
        return;
    }
    if (dynamic_cast<PixelCanvas*>(v)) return;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(v)) {
        const auto& children = group->getChildren();
        for (int32_t i = 0; i < children->getSize(); i++) printView(out, children->get(i), depth + 1, ids);
    }
}

}  // namespace

Ref<String> FormTreePrinter::print(const Ref<FormBuildResult>& result) {
    VX_FRAME();
    IdMap ids;
    noteIds(ids, result->fieldIds, result->fieldViews, "field");
    noteIds(ids, result->viewNames, result->views, "view");
    noteIds(ids, result->buttonIds, result->buttons, "button");
    noteIds(ids, result->imageIds, result->images, "image");
    noteIds(ids, result->labelIds, result->labels, "label");
    noteIds(ids, result->tableIds, result->tables, "table");
    noteIds(ids, result->treeIds, result->trees, "tree");
    noteIds(ids, result->markdownIds, result->markdownViews, "markdown");
    noteIds(ids, result->pixelCanvasIds, result->pixelCanvases, "pixels");
    noteIds(ids, result->jsCanvasIds, result->jsCanvases, "canvas");
    // A list's id is keyed by its rowContainer and not by the list entry itself, so noteIds does
    // not fit here.
    for (int32_t i = 0; i < result->listIds->getSize(); i++) {
        std::string& entry = ids[result->lists->get(i)->rowContainer.get()];
        if (!entry.empty()) entry += ' ';
        entry += "list=";
        entry += result->listIds->get(i)->view();
    }
    std::string out;
    printView(out, result->root, 0, ids);
    // A field counts as unshown when it has no parent view; the root is left out of that test
    // because the walk above has printed it already.
    for (int32_t i = 0; i < result->fieldIds->getSize(); i++) {
        Ref<Vx::Uix::View> field = result->fieldViews->get(i);
        // Fields that are never shown (a "Hidden" element's value) are listed after the tree.
        if (field && !field->parentView && field.get() != result->root.get()) {
            out += "(unshown) field=";
            out += result->fieldIds->get(i)->view();
            out += " value=";
            quoted(out, FormBuildResult::readValue(field));
            out += '\n';
        }
    }
    return String::fromUtf8(out);
}

// Reading, parsing, building and printing all stand inside the try, so an exception of the caught
// type from any of them turns into the returned text.
Ref<String> FormTreePrinter::printFile(const Ref<String>& path) {
    VX_FRAME();
    try {
        Ref<String> text;
        TextFileFormat::read(path, text);
        Vx::Xml::XmlParser parser(text ? text : String::empty());
        auto builder = Vx::make<FormBuilder>();
        auto none = [](const Ref<Vx::Uix::View>&) { return true; };
        // The build gets no root layer pane, and the actions passed in just return true, so using
        // them changes nothing.
        Ref<FormBuildResult> result = builder->build(
            parser.parse(), nullptr, FormSidebar::parentDir(path), none, none, [](const Ref<String>&) { return true; },
            [](const Ref<String>&) { return true; }, [](const Ref<String>&, bool) { return true; });
        return print(result);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        Ref<String> message = e.exception() ? e.exception()->getMessage() : String::empty();
        return String::concat({VX_STR("form not built: ").get(), (message ? message : String::empty()).get(), VX_STR("\n").get()});
    }
}

}  // namespace RiDir::Forms
