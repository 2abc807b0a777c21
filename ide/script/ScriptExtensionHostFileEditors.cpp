// The file-editor side of the script host: starting a "Dabbet" script over an editor tab's
// form, wiring the form's script canvases and buttons to its callbacks, and its onSave.
//
// The callbacks on the views hold the run's context, never its runtime: the context is
// released when the tab goes, and a callback that fires after that does nothing.
#include <memory>
#include <utility>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/editing/SavePlace.h"
#include "ide/js/ScriptNumbers.h"
#include "ide/script/ButtonWrapper.h"
#include "ide/script/CanvasWrapper.h"
#include "ide/script/EditorWrapper.h"
#include "ide/script/GraphicsWrapper.h"
#include "ide/script/ScriptExtensionHost.h"
#include "ide/script/ScriptGraphicsPass.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptProgram;
using Vx::Script::ScriptRuntime;
using Vx::Script::ScriptValue;

namespace {

using Context = Ref<ScriptEditorContext>;

// Whether the runtime stopped the call at the script time limit.
bool stoppedByTimeLimit(const Ref<String>& message) {
    return message && message->startsWith(VX_STR("script: time limit of "));
}

// Runs one callback of the run, which is taken from the context at the call and held for its
// length (the call may end what releases the run); a failure is one line, which ends in
// `whenStopped` when the time limit stopped the call. Answers whether it did.
bool callEditorScript(const Context& context, const ScriptExtensionHost::Method& method, const std::vector<ScriptValue>& args,
                      const char* failureLine, const char* whenStopped = "") {
    if (!method || !context->hasSession()) return false;
    Ref<ScriptRuntime> runtime = context->runtime;
    Ref<ScriptProgram> program = context->program;
    ScriptValue instance = context->instance;
    try {
        runtime->call(*program, &instance, *method, args);
    } catch (Vx::RaisedBase& e) {
        bool stopped = stoppedByTimeLimit(e.message());
        ScriptExtensionHost::log(String::concat({String::fromUtf8(failureLine).get(), e.message().get(),
                                                 String::fromUtf8(stopped ? whenStopped : "").get()}));
        return stopped;
    }
    return false;
}

ScriptExtensionHost::Method editorMethod(const Ref<ScriptEditorSession>& session, const Ref<String>& className,
                                   const char* name) {
    return session->program->lookup(String::orEmpty(className)->view(), name);
}

int32_t wholeNumber(double value) { return Js::ScriptNumbers::toInt32(value); }

// Scripts number the buttons 1 left, 2 middle, 3 right, and 0 for none (motion).
int32_t scriptButton(int32_t button) {
    if (button == Vx::Uix::MouseButton::Left) return 1;
    if (button == Vx::Uix::MouseButton::Middle) return 2;
    if (button == Vx::Uix::MouseButton::Right) return 3;
    return 0;
}

}  // namespace

Ref<ScriptEditorSession> ScriptExtensionHost::runFileEditorScript(const StringRef& scriptPath, const StringRef& baseDir,
                                                                  const StringRef& extensionName,
                                                                  const StringRef& filePath,
                                                                  const StringRef& workspaceFolder,
                                                                  const SaveAsHandler& saveAs, const Form& form,
                                                                  const Ref<Vx::Uix::Window>& window) {
    VX_FRAME();
    if (String::isNullOrEmpty(scriptPath) || !Vx::IO::File(scriptPath).exists()) {
        log(VX_STR("file-editor script not found: ") + String::orEmpty(scriptPath));
        return nullptr;
    }
    auto context = Vx::make<ScriptEditorContext>();
    context->path = String::orEmpty(filePath);
    context->savesTo = SavePlace::of(context->path).realPath;
    context->projectRoot = String::orEmpty(workspaceFolder);
    context->baseDir = String::orEmpty(baseDir);
    context->extensionName = String::orEmpty(extensionName);
    context->form = form;
    context->window = window;
    context->saveAsHandler = saveAs;
    context->logHandler = [](const StringRef& text) {
        log(text);
        return true;
    };
    Ref<ScriptRuntime> runtime = makeRuntime();
    context->runtime = runtime;
    Ref<String> className = String::fromUtf8(fileEditorClassName);
    try {
        runtime->registerClass(Vx::make<EditorWrapper>(context));
        runtime->registerClass(Vx::make<GraphicsWrapper>());
        runtime->registerClass(Vx::make<CanvasWrapper>());
        runtime->registerClass(Vx::make<ButtonWrapper>());
        Ref<ScriptProgram> program = compileOrLoadCached(*runtime, scriptPath);
        if (!program) {
            context->release();
            return nullptr;
        }
        runtime->compileAllNative(*program);
        ScriptValue instance;
        try {
            instance = runtime->newInstance(*program, fileEditorClassName, {});
        } catch (Vx::RaisedBase& e) {
            log(String::concat({VX_STR("failed to construct '").get(), className.get(), VX_STR("': ").get(),
                                e.message().get()}));
            context->release();
            return nullptr;
        }
        context->program = program;
        context->instance = instance;
        auto session = Vx::make<ScriptEditorSession>(runtime, program, instance, context);
        wireCanvases(className, session, form);
        wireButtons(className, session, form);
        callEditorScript(context, editorMethod(session, className, "onOpen"), {}, "onOpen threw: ");
        return session;
    } catch (...) {
        context->release();
        throw;
    }
}

bool ScriptExtensionHost::runSave(const Ref<ScriptEditorSession>& session, StringRef* thrown) {
    VX_FRAME();
    if (!session || !session->context->hasSession()) return false;
    Method onSave = editorMethod(session, String::fromUtf8(fileEditorClassName), "onSave");
    if (!onSave) return false;
    Ref<ScriptRuntime> runtime = session->runtime;
    ScriptValue instance = session->instance;
    try {
        runtime->call(*session->program, &instance, *onSave, {});
    } catch (Vx::RaisedBase& e) {
        log(VX_STR("onSave threw: ") + e.message());
        if (thrown) *thrown = e.message();
        return false;
    }
    return true;
}

void ScriptExtensionHost::wireCanvases(const StringRef& className, const Ref<ScriptEditorSession>& session,
                                       const Form& form) {
    VX_FRAME();
    if (!form || !form->jsCanvasIds) return;
    for (int32_t i = 0; i < form->jsCanvasIds->getSize(); i++)
        wireCanvas(className, session, form->jsCanvases->get(i), form->jsCanvasIds->get(i));
}

void ScriptExtensionHost::wireCanvas(const StringRef& className, const Ref<ScriptEditorSession>& session,
                                     const Ref<Forms::JsCanvas>& canvas, const StringRef& canvasId) {
    VX_FRAME();
    if (!canvas) return;
    Method onPaint = editorMethod(session, className, "onPaint");
    Method press = editorMethod(session, className, "onMouseDown");
    Method motion = editorMethod(session, className, "onMouseMove");
    Method release = editorMethod(session, className, "onMouseUp");
    Context context = session->context;
    Ref<String> id = String::orEmpty(canvasId);
    // A paint stopped by the time limit would hold the window for the whole limit at every
    // repaint: from then on the canvas paints its base only, until the tab is opened again.
    auto stopped = std::make_shared<bool>(false);
    canvas->paintHook = [context, onPaint, id, stopped](Vx::Uix::Graphics& g, double width, double height, double x,
                                                        double y, double w, double h) {
        if (!onPaint || *stopped || !context->hasSession()) return;
        // The value draws only during this paint, however onPaint ends.
        auto pass = Vx::make<ScriptGraphicsPass>(&g);
        struct Unbind {
            ScriptGraphicsPass& pass;
            ~Unbind() { pass.graphics = nullptr; }
        } unbind{*pass};
        *stopped = callEditorScript(
            context, onPaint,
            {ScriptValue::ofString(id), ScriptRuntime::wrap(VX_STR("Graphics"), pass), ScriptValue::ofInt(wholeNumber(width)),
             ScriptValue::ofInt(wholeNumber(height)), ScriptValue::ofInt(wholeNumber(x)), ScriptValue::ofInt(wholeNumber(y)),
             ScriptValue::ofInt(wholeNumber(w)), ScriptValue::ofInt(wholeNumber(h))},
            "onPaint threw: ", "; the canvas shows its base only until the tab is opened again");
    };
    // The canvas owns its hook, so the plain link never outlives it.
    Forms::JsCanvas* view = canvas.get();
    canvas->mouseHook = [context, id, press, motion, release, view](int32_t type, int32_t button, double x, double y) {
        // A release outside the canvas is the script's to see (a drag that ends off the
        // canvas), but it belongs to the view under the pointer too: a form's button after
        // the canvas would otherwise never see its click end.
        bool handled = type != Vx::Uix::MouseEventType::ButtonUp || view->contains(x, y);
        if (!context->hasSession()) return handled;
        int32_t kind = type == Vx::Uix::MouseEventType::Move ? 1 : type == Vx::Uix::MouseEventType::ButtonUp ? 2 : 0;
        Ref<ScriptRuntime> runtime = context->runtime;
        Ref<ScriptProgram> program = context->program;
        dispatchMouse(*runtime, *program, context->instance, id, press, motion, release, kind, scriptButton(button),
                      wholeNumber(x), wholeNumber(y));
        return handled;
    };
}

void ScriptExtensionHost::dispatchMouse(ScriptRuntime& runtime, ScriptProgram& program, const ScriptValue& instance,
                                        const StringRef& canvasId, const Method& press, const Method& motion,
                                        const Method& release, int32_t kind, int32_t button, int32_t x, int32_t y) {
    VX_FRAME();
    const Method& method = kind == 2 ? release : kind == 1 ? motion : press;
    if (!method) return;
    ScriptValue receiver = instance;
    try {
        runtime.call(program, &receiver, *method,
                     {ScriptValue::ofString(String::orEmpty(canvasId)), ScriptValue::ofInt(button), ScriptValue::ofInt(x),
                      ScriptValue::ofInt(y)});
    } catch (Vx::RaisedBase& e) {
        log(VX_STR("onMouse threw: ") + e.message());
    }
}

void ScriptExtensionHost::wireButtons(const StringRef& className, const Ref<ScriptEditorSession>& session,
                                      const Form& form) {
    VX_FRAME();
    if (!form || !form->buttonIds) return;
    for (int32_t i = 0; i < form->buttonIds->getSize(); i++)
        wireButton(className, session, form->buttons->get(i), form->buttonIds->get(i));
}

void ScriptExtensionHost::wireButton(const StringRef& className, const Ref<ScriptEditorSession>& session,
                                     const Ref<Vx::Uix::View>& view, const StringRef& buttonId) {
    VX_FRAME();
    Method onClick = editorMethod(session, className, "onButtonClick");
    Context context = session->context;
    Ref<String> id = String::orEmpty(buttonId);
    Vx::Uix::View::ClickHandler action = [context, onClick, id](const Ref<Vx::Uix::View>&) {
        callEditorScript(context, onClick, {ScriptValue::ofString(id)}, "onButtonClick threw: ");
        return true;
    };
    if (auto* image = dynamic_cast<Vx::Uix::ImageButton*>(view.get())) image->action = action;
    else if (auto* button = dynamic_cast<Vx::Uix::Button*>(view.get())) button->action = action;
}

}  // namespace RiDir::Script
