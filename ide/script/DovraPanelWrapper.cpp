/*
 * Opens an extension's form as a panel and connects its widgets to methods of the script's main
 * class. openPanel reads and builds the form document, stores the result in the shared
 * PanelContext, hands the panel to Program::openApp and then wires the widgets. Script calls that
 * take a widget id look it up in that stored result, so before a successful build they do nothing
 * or give an empty or null value. Events travel the other way: a widget's handler passes its id to
 * a method of the session held by the context.
 */
#include "ide/script/DovraPanelWrapper.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/xml/XmlParser.h"
#include "ide/apps/AppPlacement.h"
#include "ide/forms/FormApp.h"
#include "ide/forms/FormBuilder.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/program/Program.h"
#include "ide/script/ScriptFolderPath.h"
#include "ide/script/ScriptPanelRun.h"
#include "ide/script/ScriptTableHandle.h"
#include "ide/script/ScriptTreeHandle.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/controls/TableView.h"
#include "toolkit/controls/TreeView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptRuntime;
using Vx::Script::ScriptValue;
using Vx::Uix::View;

namespace {

// A missing argument reads as the empty string, which the callees take as a default: open with
// just a form path gets an empty placement, which parsePlacement turns into WINDOW, and an empty
// title, which openPanel replaces with the extension's local name.
Ref<String> textAt(const DovraPanelWrapper::Args& args, size_t index) {
    return index < args.size() ? args[index].asString() : String::empty();
}

// The parts are raw pointers, so the strings behind them must live until the call returns.
// Temporaries written in the argument list do, since they last to the end of the full expression.
void say(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

// Whether the builder finds a form in the document: its top element is a "Form" (or the
// older "ViewTemplate") or holds one.
bool holdsForm(const Ref<Vx::Xml::XmlElement>& document) {
    if (!document || !document->tagName) return false;
    auto isForm = [](std::string_view tag) { return tag == "Form" || tag == "ViewTemplate"; };
    // A root tagged "#document" is a wrapper, so its child elements are searched; another root has
    // to be the form itself. A root tagged "Panel" with a "Form" inside therefore gives false.
    if (document->tagName->view() != "#document") return isForm(document->tagName->view());
    return document->getChildElement(VX_STR("Form")) || document->getChildElement(VX_STR("ViewTemplate"));
}

// Runs one call of the script's session. The session is taken from the context at the call,
// and held for its length: the call may close what released the run.
void callScript(const Ref<PanelContext>& context, const DovraPanelWrapper::Method& method,
                std::vector<ScriptValue> arguments, const char* failureLine) {
    // The session is tested at the time of the event and not just at wiring, because a handler can
    // stay on a widget longer than the session stays in the context.
    if (!method || !context->hasSession()) return;
    Ref<ScriptRuntime> runtime = context->runtime;
    Ref<Vx::Script::ScriptProgram> program = context->program;
    ScriptValue instance = context->instance;
    try {
        runtime->call(*program, &instance, *method, arguments);
    } catch (Vx::RaisedBase& e) {
        say({String::fromUtf8(failureLine).get(), e.message().get()});
    }
}

}  // namespace

// The position in this list is the index that invokeStatic switches on. A new method goes at the
// end together with a new case; one inserted in the middle would shift the later calls onto the
// wrong cases.
Ref<Vx::Script::ScriptClassDesc> DovraPanelWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Dovra"));
    desc->addStatic("open", "(formPath: String, placement: String, title: String)", "Void");
    desc->addStatic("navigate", "(viewName: String)", "Void");
    desc->addStatic("fieldText", "(id: String)", "String");
    desc->addStatic("setFieldText", "(id: String, text: String)", "Void");
    desc->addStatic("setLabel", "(id: String, text: String)", "Void");
    desc->addStatic("setButtonText", "(id: String, text: String)", "Void");
    desc->addStatic("table", "(id: String)", "Table");
    desc->addStatic("tree", "(id: String)", "Tree");
    desc->addStatic("setMarkdown", "(id: String, md: String)", "Void");
    desc->addStatic("log", "(msg: String)", "Void");
    desc->addStatic("isOpen", "()", "Bool");
    return desc;
}

// Cases that return nothing to the script break out to the shared void value at the end, and so
// does an unknown index.
ScriptValue DovraPanelWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    switch (methodIndex) {
        case 0: openPanel(textAt(args, 0), textAt(args, 1), textAt(args, 2)); break;
        case 1: navigate(textAt(args, 0)); break;
        case 2: return ScriptValue::ofString(fieldText(textAt(args, 0)));
        case 3: setFieldText(textAt(args, 0), textAt(args, 1)); break;
        case 4: setLabel(textAt(args, 0), textAt(args, 1)); break;
        case 5: setButtonText(textAt(args, 0), textAt(args, 1)); break;
        case 6: return tableHandle(textAt(args, 0));
        case 7: return treeHandle(textAt(args, 0));
        case 8: setMarkdown(textAt(args, 0), textAt(args, 1)); break;
        // The prefix names the extension: with the local name "demo", log("hi") prints "[vxs:demo]
        // hi". A null name leaves it as "[vxs:] ".
        case 9:
            Vx::Lang::LogLine::printLines(String::concat({VX_STR("[vxs:").get(), String::orEmpty(context->localName).get(),
                                                          VX_STR("] ").get(), textAt(args, 0).get()}));
            break;
        case 10: return ScriptValue::ofBool(context->opened);
        default: break;
    }
    return ScriptValue::voidValue();
}

int32_t DovraPanelWrapper::parsePlacement(const StringRef& placement) {
    std::string_view name = String::orEmpty(placement)->view();
    if (name == "leftSidebar") return AppPlacement::LEFT_SIDEBAR;
    if (name == "rightSidebar") return AppPlacement::RIGHT_SIDEBAR;
    if (name == "topBar") return AppPlacement::TOP_BAR;
    if (name == "bottomBar") return AppPlacement::BOTTOM_BAR;
    if (name == "leftOverlay") return AppPlacement::LEFT_OVERLAY;
    if (name == "rightOverlay") return AppPlacement::RIGHT_OVERLAY;
    return AppPlacement::WINDOW;
}

bool DovraPanelWrapper::isSidebar(int32_t placement) {
    return placement == AppPlacement::LEFT_SIDEBAR || placement == AppPlacement::RIGHT_SIDEBAR ||
           placement == AppPlacement::LEFT_OVERLAY || placement == AppPlacement::RIGHT_OVERLAY;
}

// The steps run in a fixed order: check the run, read, build, record the result, open, wire. The
// checks for a missing window and for an unreadable or empty document come before the builder is
// made, so those failures leave the context as it was.
void DovraPanelWrapper::openPanel(const StringRef& formPath, const StringRef& placement, const StringRef& title) {
    VX_FRAME();
    Ref<PanelContext> c = context;
    if (c->opened || c->released) return;
    if (!c->window) {
        say({VX_STR("[vxs] Dovra.open: no window in context").get()});
        return;
    }
    // Read beneath the extension folder's descriptor: a link there that leads out is refused.
    std::string bytes;
    ScriptFolderPath::Answer read = ScriptFolderPath::readBytes(c->baseDir, formPath, "Dovra.open", bytes);
    // The joined path serves the log lines alone; the read above takes the folder and the relative
    // path separately.
    Ref<String> path = ScriptFolderPath::join(c->baseDir, formPath);
    if (read.outcome == ScriptFolderPath::Outcome::Missing) say({VX_STR("[vxs] form not found: ").get(), path.get()});
    if (read.outcome == ScriptFolderPath::Outcome::Failed)
        say({VX_STR("[vxs] form read failed: ").get(), read.reason.get()});
    // Missing and failed reads have been logged just above. Another outcome that is not done also
    // ends here, without a line from this method.
    if (!read.done()) return;
    Ref<String> text = String::fromUtf8(bytes);
    // An empty file is a document without a form too: the author hears of it the same way.
    if (String::isNullOrEmpty(text)) {
        say({VX_STR("[vxs] form document holds no form: ").get(), path.get()});
        return;
    }
    Vx::Xml::XmlParser parser(text);
    auto document = parser.parse();
    // The parser takes any bytes, and the builder shows what it can of them; that a document
    // holds no form is said, or a panel of placeholders would be all the author sees.
    if (!holdsForm(document)) say({VX_STR("[vxs] form document holds no form: ").get(), path.get()});
    Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane();
    if (!pane) VX_FAIL("Dovra.open: the window has no layer for the form's pop-ups");
    auto builder = Vx::make<Forms::FormBuilder>();
    // The form's own files (a list's data) are the extension's folder's, like the form itself.
    builder->extensionName = c->localName;
    builder->extensionFolder = c->baseDir;
    // The builder's callbacks do nothing but answer true. The handlers that reach the script are
    // attached after the build, by the wire methods below.
    auto nothing = [](const Ref<View>&) { return true; };
    auto nothingNamed = [](const Ref<String>&) { return true; };
    Form form = builder->build(document, pane, c->baseDir, nothing, nothing, nothingNamed, nothingNamed,
                               [](const Ref<String>&, bool) { return true; });
    if (!form || !form->root) {
        say({VX_STR("[vxs] form build produced no root: ").get(), path.get()});
        return;
    }
    // From here the methods that take an id find the form, and a second open returns at the top. A
    // build without a root has returned before this point, so after such a failure the script may
    // call open again.
    c->formResult = form;
    c->opened = true;

    auto app = Vx::make<Forms::FormApp>();
    app->title = String::isNullOrEmpty(title) ? String::orEmpty(c->localName) : title;
    app->content = form->root;
    app->singleton = true;
    app->placement = parsePlacement(placement);
    // The overlay flag follows from the placement number: "leftSidebar" gives 1 and so true,
    // "topBar" gives 3 and so false, and an unknown name falls back to the window, also false.
    app->overlay = isSidebar(app->placement);
    app->preferredSize = panelSize;
    // The app lives while the panel is open; when it goes, the run is released.
    app->mountRecord = Vx::make<ScriptPanelRun>(c);
    // All four slots and the button row are required whatever the placement is, because openApp is
    // handed the whole set.
    if (!c->leftSlot || !c->rightSlot || !c->topSlot || !c->bottomSlot || !c->appButtonRow)
        VX_FAIL("Dovra.open: the window has no container for the panel");
    Program::openApp(app, c->window, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appButtonRow);
    // Wiring needs the form and the session. When the context has no session yet, resolve returns
    // null and the widgets keep the handlers they have.
    wireButtons(form);
    wireFields(form);
    wireTrees(form);
    wireTables(form);
}

void DovraPanelWrapper::navigate(const StringRef& viewName) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    form->switchView(viewName);
    if (form->viewSwitcher) form->viewSwitcher->requestRepaintTree();
    // Layout comes before the repaint so that what is drawn uses the positions of the view just
    // switched to.
    if (context->window) {
        context->window->layout();
        context->window->requestFullRepaint();
    }
}

// Walks fieldIds and reads the view at the same index in fieldViews, so the two lists must stay
// parallel. The first matching id decides: a later field with the same id is not reached, and a
// view of another kind than the four tested reads as empty.
Ref<String> DovraPanelWrapper::fieldText(const StringRef& id) {
    Form form = context->formResult;
    if (!form || !id) return String::empty();
    for (int32_t i = 0; i < form->fieldIds->getSize(); i++) {
        if (!form->fieldIds->get(i) || !form->fieldIds->get(i)->equals(id.get())) continue;
        View* view = form->fieldViews->get(i).get();
        if (auto* field = dynamic_cast<Vx::Uix::TextField*>(view)) return String::orEmpty(field->getText());
        if (auto* editor = dynamic_cast<Vx::Uix::TextEditor*>(view)) return String::orEmpty(editor->getText());
        if (auto* drop = dynamic_cast<Vx::Uix::DropDown*>(view)) return String::orEmpty(drop->getSelectedLabel());
        // A check box has no text of its own here, so its state is given as a word; a script has
        // to compare with "true" and not test for an empty string.
        if (auto* box = dynamic_cast<Vx::Uix::CheckBox*>(view)) return box->checked ? VX_STR("true") : VX_STR("false");
        return String::empty();
    }
    return String::empty();
}

// Finds the field as fieldText does, by the first matching id. Text fields and editors take the
// text; a drop-down or check box with that id is found but left unchanged.
void DovraPanelWrapper::setFieldText(const StringRef& id, const StringRef& text) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form || !id) return;
    for (int32_t i = 0; i < form->fieldIds->getSize(); i++) {
        if (!form->fieldIds->get(i) || !form->fieldIds->get(i)->equals(id.get())) continue;
        View* view = form->fieldViews->get(i).get();
        if (auto* field = dynamic_cast<Vx::Uix::TextField*>(view)) {
            field->setText(text);
            field->requestRepaint();
        } else if (auto* editor = dynamic_cast<Vx::Uix::TextEditor*>(view)) {
            editor->setText(text);
            editor->requestRepaintTree();
        }
        return;
    }
}

void DovraPanelWrapper::setLabel(const StringRef& id, const StringRef& text) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    Ref<Vx::Uix::Label> label = form->getLabel(id);
    if (!label) return;
    label->text = text;
    label->requestRepaint();
    // The new text may need a different width or height, so the window is laid out again.
    if (context->window) context->window->layout();
}

void DovraPanelWrapper::setButtonText(const StringRef& id, const StringRef& text) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    Ref<View> view = form->getButton(id);
    // An image button or another kind of view fails this cast and keeps its look, as does an
    // unknown id if the lookup gives null.
    if (auto* button = dynamic_cast<Vx::Uix::Button*>(view.get())) {
        button->text = text;
        button->requestRepaint();
    }
}

// Gives the script a null value when there is no built form, no runtime or no such table, so a
// script should test the result before using it. Otherwise the view is put in a ScriptTableHandle
// and wrapped under the class name "Table", which has to match the return type declared in
// describe.
ScriptValue DovraPanelWrapper::tableHandle(const StringRef& id) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form || !context->runtime) return ScriptValue::nullValue();
    Ref<Vx::Uix::TableView> table = form->getTable(id);
    if (!table) return ScriptValue::nullValue();
    return ScriptRuntime::wrap(VX_STR("Table"), Vx::make<ScriptTableHandle>(table));
}

// Works like tableHandle, with the same null cases, for a tree and the class name "Tree".
ScriptValue DovraPanelWrapper::treeHandle(const StringRef& id) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form || !context->runtime) return ScriptValue::nullValue();
    Ref<Vx::Uix::TreeView> tree = form->getTree(id);
    if (!tree) return ScriptValue::nullValue();
    return ScriptRuntime::wrap(VX_STR("Tree"), Vx::make<ScriptTreeHandle>(tree));
}

void DovraPanelWrapper::setMarkdown(const StringRef& id, const StringRef& md) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    // The cast also covers a null view: dynamic_cast of a null pointer gives null, and the next
    // test returns.
    auto* view = dynamic_cast<MarkdownView*>(form->getMarkdownView(id).get());
    if (!view) return;
    view->renderSource(String::orEmpty(md));
    view->requestRepaintTree();
}

// Looks the callback up by name in the script's main class. The wire methods test for null, which
// makes each callback optional: without onTableSelect, for example, the tables keep the handler
// they have.
DovraPanelWrapper::Method DovraPanelWrapper::resolve(const char* name) const {
    if (!context->hasSession()) return nullptr;
    return context->program->lookup(String::orEmpty(context->className)->view(), name);
}

void DovraPanelWrapper::callWithString(const Ref<PanelContext>& context, const Method& method, const StringRef& a) {
    // A null text is sent as the empty string, so the script's method receives a String in either
    // case.
    callScript(context, method, {ScriptValue::ofString(String::orEmpty(a))}, "[vxs] handler threw: ");
}

void DovraPanelWrapper::callWithTwoStrings(const Ref<PanelContext>& context, const Method& method, const StringRef& a,
                                           const StringRef& b) {
    callScript(context, method, {ScriptValue::ofString(String::orEmpty(a)), ScriptValue::ofString(String::orEmpty(b))},
               "[vxs] handler threw: ");
}

// The method is resolved once and shared by the buttons' handlers, which tell the script by id
// which one was clicked. Ids and views are matched by index.
void DovraPanelWrapper::wireButtons(const Form& form) {
    VX_FRAME();
    Method method = resolve("onButtonClick");
    if (!method) return;
    for (int32_t i = 0; i < form->buttonIds->getSize(); i++) {
        Ref<String> id = form->buttonIds->get(i);
        // A local copy of the reference is captured instead of this, so the handler does not
        // depend on the wrapper staying alive.
        Ref<PanelContext> c = context;
        View::ClickHandler action = [c, method, id](const Ref<View>&) {
            callWithString(c, method, id);
            // Answers true even when the script's method failed, since callScript has already
            // turned that failure into a log line.
            return true;
        };
        View* view = form->buttons->get(i).get();
        if (auto* button = dynamic_cast<Vx::Uix::Button*>(view))
            button->action = action;
        else if (auto* image = dynamic_cast<Vx::Uix::ImageButton*>(view))
            image->action = action;
        else if (view)
            view->onClick = action;
    }
}

void DovraPanelWrapper::wireFields(const Form& form) {
    VX_FRAME();
    // Submitting a text field calls the same method as a button click, so a script tells them
    // apart by id, and a field sharing an id with a button looks the same to it.
    Method method = resolve("onButtonClick");
    if (!method) return;
    for (int32_t i = 0; i < form->fieldIds->getSize(); i++) {
        auto* field = dynamic_cast<Vx::Uix::TextField*>(form->fieldViews->get(i).get());
        // Editors, drop-downs and check boxes are in the same list and are passed over here.
        if (!field) continue;
        Ref<String> id = form->fieldIds->get(i);
        Ref<PanelContext> c = context;
        // The field's id, not its text: the script reads the text with fieldText.
        field->onSubmit = [c, method, id](const Ref<String>&) {
            callWithString(c, method, id);
            return true;
        };
    }
}

void DovraPanelWrapper::wireTrees(const Form& form) {
    VX_FRAME();
    if (!context->hasSession()) return;
    // The two callbacks are looked up and attached separately, so a script may have one without
    // the other. Both receive the tree's id first and the item second.
    Method onSelect = resolve("onTreeSelect");
    Method onExpand = resolve("onTreeExpand");
    for (int32_t i = 0; i < form->treeIds->getSize(); i++) {
        Ref<String> id = form->treeIds->get(i);
        Vx::Uix::TreeView& tree = *form->trees->get(i);
        Ref<PanelContext> c = context;
        if (onSelect)
            tree.onSelect = [c, onSelect, id](const Ref<String>& item) { callWithTwoStrings(c, onSelect, id, item); };
        if (onExpand)
            tree.onExpand = [c, onExpand, id](const Ref<String>& item) { callWithTwoStrings(c, onExpand, id, item); };
    }
}

void DovraPanelWrapper::wireTables(const Form& form) {
    VX_FRAME();
    Method method = resolve("onTableSelect");
    if (!method) return;
    for (int32_t i = 0; i < form->tableIds->getSize(); i++) {
        Ref<String> id = form->tableIds->get(i);
        Ref<PanelContext> c = context;
        // The row goes over as an integer after the table's id. callScript is called directly here
        // because the second argument is no string and the log line names onTableSelect.
        form->tables->get(i)->onSelect = [c, method, id](int32_t row) {
            callScript(c, method, {ScriptValue::ofString(String::orEmpty(id)), ScriptValue::ofInt(row)},
                       "[vxs] onTableSelect threw: ");
        };
    }
}

}  // namespace RiDir::Script
