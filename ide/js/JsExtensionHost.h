// RiDir::Js::JsExtensionHost: runs an extension's JavaScript file. Each menu run gets a fresh
// runtime with the globals "dovra", "console", "alert" and "include" and the engine's own
// built-ins; a file-editor run may reuse the runtime its tab kept. An error that escapes the
// script is printed with its trace and goes no further, so a broken extension never stops the
// IDE.
//
// A script runs on the main thread, so it is given the time limit of the settings
// (`scriptTimeLimitSeconds`): one still running past it is stopped, and the command line says
// why. Callbacks the script leaves behind get the same limit at each call.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/js/ScriptRunContext.h"
#include "javascript/engine/JsRuntime.h"

namespace RiDir::Js {

class JsExtensionHost : public Vx::Lang::Object {
    VX_OBJECT(JsExtensionHost, "RiDir.Js.JsExtensionHost", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Refresh = Vx::Lang::Function<bool(const StringRef&)>;

    static void runScript(const StringRef& scriptPath, const StringRef& rootDir, const StringRef& extensionName,
                          const Vx::Ref<ScriptRunContext>& context, const StringRef& projectPath, Refresh refreshMenus);
    // Gives back the runtime the script ran in (`runtime` itself, or the one made for it), or
    // `runtime` unchanged when the file does not exist or cannot be read. A script that throws
    // is reported on the log; with `thrown`, its message goes there too, and so does why a
    // script that is not there or cannot be read did not run (without `thrown`, a read that
    // fails raises).
    static Vx::Ref<Vx::Js::JsRuntime> runFileEditorScript(const StringRef& scriptPath, const StringRef& rootDir,
                                                        const StringRef& extensionName, const StringRef& projectPath,
                                                        const Vx::Ref<ScriptRunContext>& context,
                                                        const Vx::Ref<Vx::Js::JsRuntime>& runtime,
                                                        StringRef* thrown = nullptr);
    // Runs the text in the runtime; an error is reported as a menu run's ("[js] script '...'
    // threw: ...") and answers false.
    static bool runIn(const Vx::Ref<Vx::Js::JsRuntime>& runtime, const StringRef& text, const StringRef& scriptPath,
                      const Vx::Ref<ScriptRunContext>& context);
    // The file's text (UTF-8, every byte kept), or null when there is no file.
    static StringRef readScript(const StringRef& path);
    // A runtime with the run's globals registered; the time limit from the settings.
    static Vx::Ref<Vx::Js::JsRuntime> makeRuntime(const StringRef& rootDir, const StringRef& extensionName,
                                                const Vx::Ref<ScriptRunContext>& context, const StringRef& projectPath,
                                                Refresh refreshMenus, bool showsTerminal);
    // The settings' limit in milliseconds (10 s without settings; 0 when the setting is 0).
    static int64_t timeLimitMillis();
};

}  // namespace RiDir::Js
