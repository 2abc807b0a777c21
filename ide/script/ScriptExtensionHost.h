// RiDir::Script::ScriptExtensionHost: turns a source file of the IDE's scripting language into
// a running script object and calls into it.
//
// Every start makes a fresh runtime with the script time limit of the settings
// (`scriptTimeLimitSeconds`), registers the caller's host classes in the order given (their
// positions are the wrapper indices compiled into the program), reads the source, takes the
// program from the compiled-script cache or compiles it and rewrites the cache, offers every
// method to the native code generator and makes the object of the main class. The cache lives
// only in the user's own cache folder, under a SHA-256 of the source and of every registered
// signature (ScriptRuntime::cachePathFor): a compiled file beside a script or inside an
// extension's archive is never read in place of its source.
//
// Failures are "[vxs] " lines on standard output; nothing a script does ends the IDE. All class
// operations, main thread only.
#pragma once

#include <vector>

#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "ide/forms/JsCanvas.h"
#include "ide/script/ScriptEditorSession.h"
#include "script/program/ScriptFunction.h"
#include "script/program/ScriptWrapperClass.h"
#include "toolkit/view/View.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

class ScriptExtensionHost : public Vx::Lang::Object {
    VX_OBJECT(ScriptExtensionHost, "RiDir.Script.ScriptExtensionHost", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using HostClasses = std::vector<Vx::Ref<Vx::Script::ScriptWrapperClass>>;
    using SaveAsHandler = Vx::Lang::Function<bool(const StringRef&, const StringRef&)>;
    using Form = Vx::Ref<Forms::FormBuildResult>;
    using Method = Vx::Ref<Vx::Script::ScriptFunction>;

    // The class every file-editor script defines.
    static inline const char* const fileEditorClassName = "Dabbet";

    // The started script, or null (after its line) when it could not be started.
    static Vx::Ref<ScriptEditorSession> runScript(const StringRef& className, const StringRef& scriptPath,
                                                  const StringRef& baseDir, const HostClasses& hostClasses);
    // Calls the main class's onOpen, when it has one; a failure is reported and goes no further.
    static void runOnOpen(const Vx::Ref<ScriptEditorSession>& session, const StringRef& className);

    // A file editor's script (class "Dabbet" with Editor, Graphics, Canvas and Button) over
    // the built form: its canvases and buttons wired to its callbacks and its onOpen run.
    // Null (after its line) when it could not be started; a failure to load, compile or wire
    // raises, and the run is released first.
    static Vx::Ref<ScriptEditorSession> runFileEditorScript(const StringRef& scriptPath, const StringRef& baseDir,
                                                            const StringRef& extensionName, const StringRef& filePath,
                                                            const StringRef& workspaceFolder,
                                                            const SaveAsHandler& saveAs, const Form& form,
                                                            const Vx::Ref<Vx::Uix::Window>& window);
    // Calls the file editor's onSave: true when it ran to its end. When it raised, its
    // message goes to `thrown` too.
    static bool runSave(const Vx::Ref<ScriptEditorSession>& session, StringRef* thrown = nullptr);
    // The form's script canvases and buttons, each under its id, calling the class's
    // onPaint, onMouseDown, onMouseMove, onMouseUp and onButtonClick (each looked up once;
    // a missing one is skipped). A button's action from the form document is replaced.
    static void wireCanvases(const StringRef& className, const Vx::Ref<ScriptEditorSession>& session, const Form& form);
    static void wireCanvas(const StringRef& className, const Vx::Ref<ScriptEditorSession>& session,
                           const Vx::Ref<Forms::JsCanvas>& canvas, const StringRef& canvasId);
    static void wireButtons(const StringRef& className, const Vx::Ref<ScriptEditorSession>& session, const Form& form);
    static void wireButton(const StringRef& className, const Vx::Ref<ScriptEditorSession>& session,
                           const Vx::Ref<Vx::Uix::View>& view, const StringRef& buttonId);
    // One mouse event of a canvas: kind 2 a release (onMouseUp), 1 a motion (onMouseMove),
    // else a press (onMouseDown), with the canvas id, the button and the position.
    static void dispatchMouse(Vx::Script::ScriptRuntime& runtime, Vx::Script::ScriptProgram& program,
                              const Vx::Script::ScriptValue& instance, const StringRef& canvasId, const Method& press,
                              const Method& motion, const Method& release, int32_t kind, int32_t button, int32_t x,
                              int32_t y);

    // The program of the script for the runtime, whose host classes are registered: from the
    // cache when it matches, else compiled and cached; null after its lines.
    static Vx::Ref<Vx::Script::ScriptProgram> compileOrLoadCached(Vx::Script::ScriptRuntime& runtime,
                                                                  const StringRef& scriptPath);
    // The whole text (every byte kept), or null when there is none or it cannot be read.
    static StringRef readSource(const StringRef& path);
    // A new runtime with the settings' time limit.
    static Vx::Ref<Vx::Script::ScriptRuntime> makeRuntime();
    // One "[vxs] " line on standard output.
    static void log(const StringRef& text);
};

}  // namespace RiDir::Script
