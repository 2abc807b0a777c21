#include "ide/help/HelpWrapper.h"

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
#include "ide/script/ScriptPanelRun.h"
#include "ide/settings/WindowSizesConfig.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;
using Vx::Uix::View;

namespace {

Ref<String> helpArg(const HelpWrapper::Args& args, size_t index) {
    return index < args.size() ? args[index].asString() : String::empty();
}

void helpLine(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

// One call of onButtonClick with the id; the session is taken from the context at the call and
// held for its length, since the call may close the panel and so release the run.
void callOnButtonClick(const Ref<HelpContext>& context, const Ref<Vx::Script::ScriptFunction>& method,
                       const Ref<String>& id, const char* failureLine) {
    if (!context->hasSession()) return;
    Ref<Vx::Script::ScriptRuntime> runtime = context->runtime;
    Ref<Vx::Script::ScriptProgram> program = context->program;
    ScriptValue instance = context->instance;
    try {
        runtime->call(*program, &instance, *method, {ScriptValue::ofString(String::orEmpty(id))});
    } catch (Vx::RaisedBase& e) {
        helpLine({String::fromUtf8(failureLine).get(), e.message().get()});
    }
}

}  // namespace

Ref<Vx::Script::ScriptClassDesc> HelpWrapper::describe() {
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Help"));
    desc->addStatic("topicCount", "()", "Int");
    desc->addStatic("topicId", "(i: Int)", "String");
    desc->addStatic("topicTitle", "(i: Int)", "String");
    desc->addStatic("topicKeywords", "(i: Int)", "String");
    desc->addStatic("readMarkdown", "(topicId: String)", "String");
    desc->addStatic("openInSidebar", "(formPath: String, placement: String)", "Void");
    desc->addStatic("setContent", "(mvId: String, md: String)", "Void");
    desc->addStatic("navigate", "(viewName: String)", "Void");
    desc->addStatic("log", "(msg: String)", "Void");
    desc->addStatic("fieldText", "(fieldId: String)", "String");
    desc->addStatic("setTopicVisible", "(topicId: String, shown: Bool)", "Void");
    return desc;
}

Ref<HelpTopicInfo> HelpWrapper::topicAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= context->topics.size()) return nullptr;
    return context->topics[static_cast<size_t>(index)];
}

ScriptValue HelpWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    auto indexArg = [&]() { return args.empty() ? -1 : args[0].asInt(); };
    switch (methodIndex) {
        case 0: return ScriptValue::ofInt(static_cast<int32_t>(context->topics.size()));
        case 1:
        case 2:
        case 3: {
            Ref<HelpTopicInfo> topic = topicAt(indexArg());
            if (!topic) return ScriptValue::ofString(String::empty());
            const Ref<String>& text = methodIndex == 1 ? topic->id : methodIndex == 2 ? topic->title : topic->keywords;
            return ScriptValue::ofString(String::orEmpty(text));
        }
        case 4: return ScriptValue::ofString(readMarkdown(helpArg(args, 0)));
        case 5: openInSidebar(helpArg(args, 0), helpArg(args, 1)); break;
        case 6: setContent(helpArg(args, 0), helpArg(args, 1)); break;
        case 7: navigate(helpArg(args, 0)); break;
        case 8: helpLine({VX_STR("[help] ").get(), helpArg(args, 0).get()}); break;
        case 9: return ScriptValue::ofString(fieldText(helpArg(args, 0)));
        case 10: setTopicVisible(helpArg(args, 0), args.size() > 1 && args[1].asBool()); break;
        default: break;
    }
    return ScriptValue::voidValue();
}

Ref<String> HelpWrapper::readMarkdown(const StringRef& topicId) {
    VX_FRAME();
    if (!topicId) return String::empty();
    for (const Ref<HelpTopicInfo>& topic : context->topics) {
        if (!topic->id->equals(topicId.get())) continue;
        Ref<String> path = String::orEmpty(context->baseDir) + topic->file;
        // A page that is not there, cannot be read or is not text at all (a NUL byte early on,
        // as the editor judges files) reads as nothing, and the script says so in the panel.
        if (Vx::IO::File(path).getKind() != Vx::IO::File::Kind::RegularFile) return String::empty();
        try {
            if (Program::isBinaryFile(path)) return String::empty();
            return String::orEmpty(Vx::IO::readFromFile(path));
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            return String::empty();
        }
    }
    return String::empty();
}

Ref<String> HelpWrapper::extractTitle(const StringRef& formText) {
    if (!formText) return String::empty();
    int32_t form = formText->indexOf(VX_STR("<Form"));
    if (form < 0) return String::empty();
    int32_t title = formText->indexOfAfter(VX_STR("title=\""), form + 5);
    if (title < 0) return String::empty();
    int32_t start = title + 7;
    int32_t end = formText->indexOfAfter(VX_STR("\""), start);
    if (end < 0) return String::empty();
    return formText->substring(start, end - start);
}

int32_t HelpWrapper::parsePlacement(const StringRef& placement) {
    std::string_view name = String::orEmpty(placement)->view();
    if (name == "leftSidebar") return AppPlacement::LEFT_SIDEBAR;
    if (name == "topBar") return AppPlacement::TOP_BAR;
    if (name == "bottomBar") return AppPlacement::BOTTOM_BAR;
    if (name == "window") return AppPlacement::WINDOW;
    return AppPlacement::RIGHT_SIDEBAR;
}

void HelpWrapper::openInSidebar(const StringRef& formPath, const StringRef& placement) {
    VX_FRAME();
    Ref<HelpContext> c = context;
    if (c->opened || c->released) return;
    if (!c->window) {
        helpLine({VX_STR("[help] openInSidebar: no window in context").get()});
        return;
    }
    Ref<String> path = String::orEmpty(c->baseDir) + String::orEmpty(formPath);
    if (!Vx::IO::File(path).exists()) {
        helpLine({VX_STR("[help] form file not found: ").get(), path.get()});
        return;
    }
    Ref<String> text;
    try {
        text = Vx::IO::readFromFile(path);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        helpLine({VX_STR("[help] form read failed: ").get(), e.message().get()});
        return;
    }
    if (String::isNullOrEmpty(text)) return;
    Vx::Xml::XmlParser parser(text);
    auto document = parser.parse();
    Ref<Vx::Uix::LayeredPane> pane = Program::getRootLayerPane();
    if (!pane) VX_FAIL("Help.openInSidebar: the window has no layer for the form's pop-ups");
    auto builder = Vx::make<Forms::FormBuilder>();
    // The form's actions do nothing here: the script hears buttons and fields only through
    // the wiring below.
    auto nothing = [](const Ref<View>&) { return true; };
    auto nothingNamed = [](const Ref<String>&) { return true; };
    Form form = builder->build(document, pane, c->baseDir, nothing, nothing, nothingNamed, nothingNamed,
                               [](const Ref<String>&, bool) { return true; });
    if (!form || !form->root) {
        helpLine({VX_STR("[help] form build produced no root").get()});
        return;
    }
    // A help page is read in the side bar below its Back button: its markdown view takes the
    // panel's height and scrolls within it. Fitted to its text, as a form's markdown otherwise
    // is, a page taller than the panel would run past the panel's end, out of reach of the wheel,
    // whenever it had been laid out once before (a page shown again after Back).
    for (int32_t i = 0; form->markdownViews && i < form->markdownViews->getSize(); i++)
        if (auto* page = dynamic_cast<MarkdownView*>(form->markdownViews->get(i).get())) page->fitContentHeight = false;
    // Marked open before the app opens, so a failure below still leaves one panel per launch.
    c->formResult = form;
    c->opened = true;

    auto app = Vx::make<Forms::FormApp>();
    Ref<String> title = extractTitle(text);
    app->title = title->isEmpty() ? VX_STR("Help") : title;
    app->content = form->root;
    app->singleton = true;
    app->placement = parsePlacement(placement);
    app->overlay = true;
    app->preferredSize = static_cast<double>(WindowSizesConfig::current()->helpSidebarWidth);
    // The app lives while the panel is open; when it goes, the launch's script goes with it.
    app->mountRecord = Vx::make<ScriptPanelRun>(c);
    if (!c->leftSlot || !c->rightSlot || !c->topSlot || !c->bottomSlot || !c->appButtonRow)
        VX_FAIL("Help.openInSidebar: the window has no container for the panel");
    Program::openApp(app, c->window, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appButtonRow);
    wireButtonClicks(form);
    wireFieldSubmits(form);
}

void HelpWrapper::setContent(const StringRef& mvId, const StringRef& md) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) {
        helpLine({VX_STR("[help] setContent: no formResult").get()});
        return;
    }
    auto* view = dynamic_cast<MarkdownView*>(form->getMarkdownView(mvId).get());
    if (!view) {
        helpLine({VX_STR("[help] setContent: MarkdownView '").get(), String::orEmpty(mvId).get(),
             VX_STR("' not found").get()});
        return;
    }
    view->renderSource(String::orEmpty(md));
    // A page put in the view starts at its top, though the view kept the offset of the page it
    // showed before (as a markdown tab's preview keeps its place while the text is typed).
    if (view->scroll) view->scroll->adjustScrollY(-view->scroll->getScrollY());
    view->requestRepaintTree();
    if (context->window) {
        // Twice: the page's height is known only once its width is.
        context->window->layout();
        context->window->layout();
        context->window->requestFullRepaint();
    }
}

void HelpWrapper::navigate(const StringRef& viewName) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    form->switchView(viewName);
    if (context->window) {
        context->window->layout();
        context->window->requestFullRepaint();
    }
}

Ref<String> HelpWrapper::fieldText(const StringRef& fieldId) {
    Form form = context->formResult;
    if (!form || !fieldId) return String::empty();
    for (int32_t i = 0; i < form->fieldIds->getSize(); i++) {
        if (!form->fieldIds->get(i) || !form->fieldIds->get(i)->equals(fieldId.get())) continue;
        if (auto* field = dynamic_cast<Vx::Uix::TextField*>(form->fieldViews->get(i).get()))
            return String::orEmpty(field->getText());
        return String::empty();
    }
    return String::empty();
}

void HelpWrapper::setTopicVisible(const StringRef& topicId, bool shown) {
    VX_FRAME();
    Form form = context->formResult;
    if (!form) return;
    Ref<String> id = VX_STR("topic-") + String::orEmpty(topicId);
    for (int32_t i = 0; i < form->buttonIds->getSize(); i++) {
        if (!form->buttonIds->get(i) || !form->buttonIds->get(i)->equals(id.get())) continue;
        form->buttons->get(i)->visible = shown;
        if (context->window) {
            context->window->layout();
            context->window->requestFullRepaint();
        }
        return;
    }
}

void HelpWrapper::wireButtonClicks(const Form& form) {
    VX_FRAME();
    if (!context->hasSession() || String::isNullOrEmpty(context->className)) {
        helpLine({VX_STR("[help] wireButtonClicks: missing session refs (rt/program/inst/className)").get()});
        return;
    }
    Ref<Vx::Script::ScriptFunction> method = context->program->lookup(context->className->view(), "onButtonClick");
    if (!method) {
        helpLine({VX_STR("[help] wireButtonClicks: onButtonClick not found on ").get(), context->className.get()});
        return;
    }
    for (int32_t i = 0; i < form->buttonIds->getSize(); i++) {
        Ref<String> id = form->buttonIds->get(i);
        Ref<HelpContext> c = context;
        View::ClickHandler action = [c, method, id](const Ref<View>&) {
            callOnButtonClick(c, method, id, "[vxs] onButtonClick threw: ");
            return true;
        };
        View* view = form->buttons->get(i).get();
        if (auto* button = dynamic_cast<Vx::Uix::Button*>(view)) button->action = action;
        else if (auto* image = dynamic_cast<Vx::Uix::ImageButton*>(view)) image->action = action;
    }
}

void HelpWrapper::wireFieldSubmits(const Form& form) {
    VX_FRAME();
    if (!context->hasSession() || String::isNullOrEmpty(context->className)) return;
    Ref<Vx::Script::ScriptFunction> method = context->program->lookup(context->className->view(), "onButtonClick");
    if (!method) return;
    for (int32_t i = 0; i < form->fieldIds->getSize(); i++) {
        auto* field = dynamic_cast<Vx::Uix::TextField*>(form->fieldViews->get(i).get());
        if (!field) continue;
        Ref<String> id = form->fieldIds->get(i);
        Ref<HelpContext> c = context;
        // The field's id, not its text: the script reads the text with fieldText.
        field->onSubmit = [c, method, id](const Ref<String>&) {
            callOnButtonClick(c, method, id, "[vxs] onButtonClick (field submit) threw: ");
            return true;
        };
    }
}

}  // namespace RiDir::Script
