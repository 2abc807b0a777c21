// The "List" element of RiDir::Forms::FormBuilder: a list's binding, its data file and its
// rows, each built from the list's "Row" template with the entry's members as placeholders.
#include <string>

#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"
#include "ide/forms/FormBuilder.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/StringFiles.h"
#include "ide/extensions/Extension.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = FormBuilder::StringRef;
using ElementRef = FormBuilder::ElementRef;
using ViewRef = FormBuilder::ViewRef;

namespace {

// The parts are plain pointers, so the strings must live until the call returns. Temporaries
// written in the call itself do.
void sayLine(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

// The message is never null or empty, which matters because renderListRows takes a non-null
// loadError as the sign of a failure.
StringRef messageOf(Vx::Raised<Vx::Lang::Exception>& e) {
    StringRef message = e.exception() ? e.exception()->getMessage() : nullptr;
    return String::isNullOrEmpty(message) ? VX_STR("unreadable data") : message;
}

}  // namespace

// Builds the binding that holds the list's template, data and row container, reads the data file
// once, and draws the rows through the same onChanged action that later redraws use.
ViewRef FormBuilder::buildList(const ElementRef& element, const ResultRef& result) {
    VX_FRAME();
    StringRef id = element->getAttribute(VX_STR("id"));
    StringRef source = element->getAttribute(VX_STR("source"));
    double spacing = spacingFor(element);
    auto binding = Vx::make<ListBinding>();
    binding->rowTemplate = element->getChildElement(VX_STR("Row"));
    binding->commandRunner = commandRunner;
    binding->formResult = result.get();
    if (!String::isNullOrEmpty(source)) {
        // A relative source is taken from the assets folder. An absolute one, or one without such
        // a folder, is used as written.
        StringRef path = !String::isNullOrEmpty(assetsBase) && !isAbsolute(source) ? joinPath(assetsBase, source) : source;
        binding->sourcePath = path;
        if (!String::isNullOrEmpty(extensionName)) {
            binding->extensionName = extensionName;
            if (!String::isNullOrEmpty(extensionFolder)) {
                try {
                    binding->extensionFolder = Vx::make<Vx::IO::ConfinedFolder>(extensionFolder);
                    std::string rel;
                    // pathInFolder is set only when the file lies inside the extension's folder;
                    // for a file elsewhere it stays unset.
                    if (binding->extensionFolder->relativeOfNamed(path->view(), rel))
                        binding->pathInFolder = String::fromUtf8(rel);
                } catch (Vx::Raised<Vx::Lang::Exception>&) {
                    // A folder that can't be opened does not stop the form. The binding goes on
                    // without it but keeps the extension's name.
                    binding->extensionFolder = nullptr;
                }
            }
        }
        StringRef error;
        int failure = 0;
        binding->data = binding->readFile(failure, &error);
        // The error is kept, not raised, so the list itself can show it; it stays null after a
        // good read.
        binding->loadError = error;
    }
    // renderListRows returns at once when data is null, so a failed read needs this empty array
    // for its error line to appear.
    if (!binding->data) binding->data = Vx::make<Vx::Json::JsonArray>();
    auto rows = Vx::make<Vx::Uix::VStack>(spacing);
    rows->growX = 1;
    rows->growY = 0;
    binding->rowContainer = rows;
    // The action holds the builder, because the rows may be redrawn long after the form was built.
    Ref<FormBuilder> builder(this);
    // Plain link: the binding owns this action.
    ListBinding* owner = binding.get();
    binding->onChanged = [builder, owner]() {
        builder->renderListRows(Ref<ListBinding>(owner));
        return true;
    };
    binding->onChanged();
    if (!String::isNullOrEmpty(id)) result->addList(id, binding);
    return rows;
}

// Turns the outcome of a file read into a list. Null with no error means that the file is missing,
// null with an error means that it was refused, and an array means success.
Ref<Vx::Json::JsonArray> FormBuilder::jsonArrayOf(int failure, const std::string& bytes, const StringRef& path,
                                                  StringRef* error) {
    VX_FRAME();
    // A missing file is logged but sets no error, so the list shows up empty instead of with an
    // error line.
    if (failure == ENOENT || failure == ENOTDIR) {
        sayLine({VX_STR("FormBuilder.loadJsonArray: not found: ").get(), path.get()});
        return nullptr;
    }
    // Logs the message, hands it to the caller if a place for it was given, and returns null so
    // that each refusal is a single return.
    auto refuse = [&](const StringRef& message) -> Ref<Vx::Json::JsonArray> {
        sayLine({VX_STR("FormBuilder.loadJsonArray: ").get(), message.get()});
        if (error) *error = message;
        return nullptr;
    };
    // A named pipe or a device would block the IDE until someone writes to it.
    if (failure == EISDIR || failure == EINVAL) return refuse(path + " is not a regular file");
    if (failure != 0) return refuse(Vx::IO::readFailure(path, failure, Modules::Extensions::Extension::maxFileBytes));
    try {
        Ref<String> text = String::fromByteRange(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<uint32_t>(bytes.size()));
        // A file made empty has no entries to lose: the list starts from nothing.
        if (!text || text->trim()->isEmpty()) return Vx::make<Vx::Json::JsonArray>();
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonValue> value = parser.parse();
        if (!value) VX_FAIL("the file holds no JSON value");
        return value->asArray();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Exceptions from decoding or parsing end here as a message, so the caller has one way to
        // learn of a bad file.
        return refuse(messageOf(e));
    }
}

ViewRef FormBuilder::listErrorLine(const StringRef& message) const {
    auto label = Vx::make<Vx::Uix::Label>(String::concat({VX_STR("List data error: ").get(), message.get()}));
    label->textPen = Pens::resolvePen(AppPen::errorRed);
    label->backgroundPen = Pens::resolvePen(AppPen::sidebarBg);
    return label;
}

void FormBuilder::renderListRows(const Ref<ListBinding>& binding) {
    VX_FRAME();
    // Without a container or data the rows already shown are left as they are.
    if (!binding || !binding->rowContainer || !binding->data) return;
    const Ref<Vx::Uix::ViewGroup>& rows = binding->rowContainer;
    // Cleared first, so a redraw replaces the old rows instead of adding to them.
    rows->removeChildren();
    if (binding->loadError) {
        rows->addChild(listErrorLine(binding->loadError));
        return;
    }
    if (!binding->rowTemplate) return;
    try {
        for (int32_t i = 0; i < binding->data->size(); i++) {
            Ref<Vx::Json::JsonObject> item = binding->data->getJsonObject(i);
            rows->addChild(buildRow(binding->rowTemplate, item, binding->commandRunner, binding));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // One list's bad data shows in that list; the rest of the form stays usable.
        rowVariables = nullptr;
        // An entry may fail after others were added. Those are taken out again, so the list shows
        // either all its rows or just the error line.
        rows->removeChildren();
        rows->addChild(listErrorLine(messageOf(e)));
    }
}

Ref<Row> FormBuilder::buildRow(const ElementRef& rowTemplate, const Ref<Vx::Json::JsonObject>& item,
                               const CommandRunner& runner, const Ref<ListBinding>& binding) {
    VX_FRAME();
    auto values = Vx::make<ValueMap>();
    // Each member of the entry is stored as text under its own key, ready to fill the template's
    // placeholders.
    for (auto& key : item->keys()) values->set(key, item->getString(key));
    // From here until it is cleared, elements and attributes are built with this entry's values.
    rowVariables = values;
    auto children = rowTemplate->getElementChildren();
    ViewRef content;
    if (children->getSize() == 1) {
        // Each child gets a result of its own that is then dropped. The template's ids repeat in
        // every row and must not be registered in the form.
        content = buildOne(children->get(0), Vx::make<FormBuildResult>());
    } else {
        auto stack = Vx::make<Vx::Uix::VStack>(defaultSpacing);
        stack->growX = 1;
        for (int32_t i = 0; i < children->getSize(); i++) {
            ViewRef child = buildOne(children->get(i), Vx::make<FormBuildResult>());
            if (child) stack->addChild(child);
        }
        content = stack;
    }
    // Row entries are outside text: in the row's command line each one is quoted.
    StringRef command = commandAttr(rowTemplate, "command");
    StringRef interactive = attrOr(rowTemplate, "interactive", "false");
    StringRef onClick = attrOr(rowTemplate, "onClick", "");
    StringRef field = attrOr(rowTemplate, "field", "");
    StringRef value = attrOr(rowTemplate, "value", "");
    // All template attributes have to be read above this line, since the entry's values are gone
    // after it.
    rowVariables = nullptr;

    auto row = Vx::make<Row>(content);
    // The command is made non-null here because the script branch below calls isEmpty() on it.
    row->command = command ? command : String::empty();
    row->interactive = interactive->view() == "true" || interactive->view() == "1";
    row->onActivate = runner;
    row->bgPen = Pens::resolvePen(AppPen::statusBg);
    row->hoverBgPen = Pens::resolvePen(AppPen::muted);
    row->selectedBgPen = Pens::resolvePen(AppPen::accent);
    row->textPen = Pens::resolvePen(AppPen::text);
    row->selectedTextPen = Pens::resolvePen(AppPen::textBright);

    if (!onClick->isEmpty() && scriptHandler && binding && binding->formResult) {
        // A row without a command takes its value instead: with the value "red" its command
        // becomes "red".
        if (row->command->isEmpty()) row->command = value;
        Ref<Backlink<FormBuildResult>> form = binding->formResult->link;
        Ref<Backlink<ListBinding>> list = binding->link;
        ScriptHandler handler = scriptHandler;
        // A plain pointer, because the row owns this action; a counted reference would make the
        // row keep itself alive.
        Row* self = row.get();
        row->onActivate = [form, list, self, handler, onClick, field, value](const StringRef&, bool) {
            if (!form->target) return true;
            // The field is set before the values are collected, so the script already sees the
            // choice just made.
            if (!field->isEmpty()) form->target->setValue(field, value);
            if (list->target) selectOnlyRow(Ref<ListBinding>(list->target), Ref<Row>(self));
            handler(onClick, form->target->collectValues());
            return true;
        };
        // A row starts selected when the field already holds its value: with "red" in the field,
        // the row valued "red" is marked. Redrawing the list therefore restores the mark.
        if (!field->isEmpty() && !value->isEmpty() && binding->formResult->valueOf(field)->view() == value->view())
            row->setSelected(true);
    }
    return row;
}

// Selects the given row and clears the others. A null row matches none, so it clears the whole
// list.
void FormBuilder::selectOnlyRow(const Ref<ListBinding>& binding, const Ref<Row>& row) {
    VX_FRAME();
    if (!binding || !binding->rowContainer) return;
    const auto& children = binding->rowContainer->getChildren();
    for (int32_t i = 0; i < children->getSize(); i++) {
        // The container can also hold an error line, which is not a Row and is passed over.
        auto* each = dynamic_cast<Row*>(children->get(i).get());
        if (!each) continue;
        bool wanted = each == row.get();
        // Rows already in the wanted state are left alone, so only those that change are
        // repainted.
        if (each->selected != wanted) {
            each->setSelected(wanted);
            each->requestRepaintTree();
        }
    }
}

}  // namespace RiDir::Forms
