/*
 * Builds script runtimes and runs extension scripts in them. runScript reads the file, makes a
 * fresh runtime and runs the text through runIn; runFileEditorScript can go on in a runtime the
 * caller already has and can hand the failure text back. Both read the script before making a
 * runtime. makeRuntime connects the host objects a script sees, and report prints what a failed
 * run raised.
 */
#include "ide/js/JsExtensionHost.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/cli/CliApp.h"
#include "ide/extensions/Extension.h"
#include "ide/js/DovraHost.h"
#include "ide/js/HostArgs.h"
#include "ide/js/ScriptAlertCallable.h"
#include "ide/js/ScriptConsoleHost.h"
#include "ide/js/ScriptIncludeCallable.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "javascript/interpreter/JsInterruptedError.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;

// Null means the file does not exist, which is already logged here. A file that is too large or
// unreadable raises instead, and the callers treat the two cases differently.
Ref<String> JsExtensionHost::readScript(const Ref<String>& path) {
    if (!Vx::make<Vx::IO::File>(path)->exists()) {
        Vx::Lang::LogLine::print(String::concat({VX_STR("[js] script not found: ").get(), path.get()}));
        return nullptr;
    }
    return DovraFsHost::readAll(path, Modules::Extensions::Extension::maxFileBytes);
}

int64_t JsExtensionHost::timeLimitMillis() {
    Ref<Settings> settings = Settings::current.get();
    int64_t seconds = settings ? settings->scriptTimeLimitSeconds : Settings::defaultScriptTimeLimitSeconds;
    // Seconds become milliseconds: 5 gives 5000, while 0 and negative settings both give 0.
    return seconds > 0 ? seconds * 1000 : 0;
}

namespace {

// Needs a context with both a command line and a window; otherwise it does nothing, so callers
// need not test for the window.
void showTerminal(const Ref<ScriptRunContext>& c) {
    if (c && c->cli && c->window)
        Program::ensureAppOpen(c->cli, c->window, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appButtonBar);
}

// The failure line on standard output; a stopped script also says so in its command line,
// where the user looks for its output.
void report(const char* kind, const Ref<String>& path, Vx::RaisedBase& error, bool stopped,
            const Ref<ScriptRunContext>& context) {
    Ref<String> line = String::concat({VX_STR("[js] ").get(), String::fromUtf8(kind).get(), VX_STR(" '").get(), path.get(),
                                       VX_STR("' threw: ").get(), HostArgs::errorMessage(error).get()});
    Vx::Lang::LogLine::print(line);
    error->printWithStackTrace();
    if (stopped && context && context->cli) {
        // The terminal is opened before the line is appended, so the user sees it arrive.
        showTerminal(context);
        context->cli->appendLine(line);
    }
}

}  // namespace

// Connects the host objects and registers them before the runtime is returned, so the first script
// already finds dovra, console, alert and include. The context may be null: then there is no
// command line, no window and no console sink.
Ref<Vx::Js::JsRuntime> JsExtensionHost::makeRuntime(const Ref<String>& rootDir, const Ref<String>& extensionName,
                                                  const Ref<ScriptRunContext>& context, const Ref<String>& projectPath,
                                                  Refresh refreshMenus, bool showsTerminal) {
    VX_FRAME();
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    runtime->setTimeLimitMillis(timeLimitMillis());
    Ref<CliApp> cli = context ? context->cli : nullptr;
    auto fs = Vx::make<DovraFsHost>(rootDir);
    auto cliHost = Vx::make<DovraCliHost>(cli, extensionName);
    cliHost->runtime = runtime.get();
    auto menu = Vx::make<DovraMenuHost>(refreshMenus ? refreshMenus : Refresh([](const Ref<String>&) { return true; }));
    auto dovra = Vx::make<DovraHost>(fs, cliHost, menu, runtime.get(), extensionName);
    dovra->tasks = Vx::make<DovraTasksHost>(rootDir, extensionName, runtime);
    dovra->workspace = Vx::make<DovraWorkspaceHost>(extensionName, runtime.get());
    dovra->account = Vx::make<DovraAccountHost>(extensionName);
    dovra->server = Vx::make<DovraServerHost>(extensionName, runtime.get());
    dovra->http = Vx::make<DovraHttpHost>(extensionName, runtime.get(), context ? context->window : nullptr);
    // The workspace root is never null, while dovra->projectPath keeps a null as it came. The
    // editor copies this root a few lines below, so it has to be set first.
    dovra->workspace->root = projectPath ? projectPath : String::empty();
    dovra->projectPath = projectPath;
    dovra->editor = Vx::make<DovraEditorHost>();
    dovra->editor->runtime = runtime.get();
    dovra->editor->projectRoot = dovra->workspace->root;
    dovra->editor->window = context ? context->window : nullptr;
    dovra->editor->rootDir = rootDir;
    dovra->editor->extensionName = dovra->extensionName;
    dovra->form = Vx::make<DovraFormHost>(runtime.get(), context, rootDir, dovra->extensionName);
    // The lambdas below capture this counted reference by value. They may run long after
    // makeRuntime has returned, when the caller's `context` reference could be gone.
    Ref<ScriptRunContext> keep = context;
    ScriptConsoleHost::Sink sink;
    if (cli) {
        // Each console line opens the terminal first. keep->cli is not null here, because the sink
        // is set only when there is a command line; otherwise it stays empty.
        sink = [keep](const Ref<String>& line) {
            showTerminal(keep);
            keep->cli->appendLine(line);
        };
        // runScript passes true and runFileEditorScript false, so file-editor scripts get no
        // action for mounting the terminal. Their console output still opens it through the sink.
        if (showsTerminal) cliHost->mountTerminalAction = [keep]() {
            showTerminal(keep);
            return true;
        };
    }
    runtime->registerHostObject(VX_STR("dovra"), dovra);
    runtime->registerHostObject(VX_STR("console"), Vx::make<ScriptConsoleHost>(sink));
    runtime->registerHostFunction(VX_STR("alert"), Vx::make<ScriptAlertCallable>());
    runtime->registerHostFunction(VX_STR("include"), Vx::make<ScriptIncludeCallable>(runtime.get(), rootDir));
    return runtime;
}

// Read errors end here as a printed line instead of reaching the caller. The runtime is built
// outside the try, so an error from makeRuntime does go up.
void JsExtensionHost::runScript(const Ref<String>& scriptPath, const Ref<String>& rootDir, const Ref<String>& extensionName,
                                const Ref<ScriptRunContext>& context, const Ref<String>& projectPath, Refresh refreshMenus) {
    VX_FRAME();
    Ref<String> text;
    try {
        text = readScript(scriptPath);
    } catch (Vx::RaisedBase& error) {
        // Past the bound of an extension's files, or unreadable: said where the user looks, and
        // the IDE goes on.
        Ref<String> line = String::concat({VX_STR("[js] ").get(), String::orEmpty(scriptPath).get(),
                                           VX_STR(" cannot be read: ").get(), HostArgs::errorMessage(error).get()});
        Vx::Lang::LogLine::print(line);
        if (context && context->cli) {
            showTerminal(context);
            context->cli->appendLine(line);
        }
        return;
    }
    // readScript has already logged the missing file, and no runtime is built for it.
    if (!text) return;
    // A new runtime for each run means that script globals do not carry over from one run to the
    // next. The result is ignored because runIn has already reported a failure.
    runIn(makeRuntime(rootDir, extensionName, context, projectPath, refreshMenus, true), text, scriptPath, context);
}

// Returns true when the script ran to its end, and false after a failure that has been reported.
bool JsExtensionHost::runIn(const Ref<Vx::Js::JsRuntime>& runtime, const Ref<String>& text, const Ref<String>& scriptPath,
                            const Ref<ScriptRunContext>& context) {
    try {
        runtime->run(text);
        return true;
    } catch (Vx::Raised<Vx::Js::JsInterruptedError>& error) {
        // The interruption must be caught before RaisedBase, which would also match it; the `true`
        // makes report repeat the line in the command line.
        report("script", scriptPath, error, true, context);
    } catch (Vx::RaisedBase& error) {
        report("script", scriptPath, error, false, context);
    }
    return false;
}

// Returns the runtime to use from now on. When the script could not be read, that is the one
// passed in, which may be null. On success `thrown` is not written, so the caller should pass it
// in empty.
Ref<Vx::Js::JsRuntime> JsExtensionHost::runFileEditorScript(const Ref<String>& scriptPath, const Ref<String>& rootDir,
                                                          const Ref<String>& extensionName, const Ref<String>& projectPath,
                                                          const Ref<ScriptRunContext>& context,
                                                          const Ref<Vx::Js::JsRuntime>& runtime, Ref<String>* thrown) {
    VX_FRAME();
    // A script that cannot be read has not run: with `thrown` the caller hears it, so a save
    // that never happened is not counted as done.
    Ref<String> text;
    try {
        text = readScript(scriptPath);
    } catch (Vx::RaisedBase& error) {
        // Without `thrown` there is nowhere to put the message, so the read error is passed on to
        // the caller.
        if (!thrown) throw;
        *thrown = String::concat({String::orEmpty(scriptPath).get(), VX_STR(" cannot be read: ").get(), error.message().get()});
        Vx::Lang::LogLine::print(String::concat({VX_STR("[js] ").get(), thrown->get()}));
        return runtime;
    }
    if (!text) {
        // A missing file counts as a failure only through `thrown`; without it the caller just
        // gets its runtime back.
        if (thrown) *thrown = String::concat({String::orEmpty(scriptPath).get(), VX_STR(" is not there").get()});
        return runtime;
    }
    // Going on in the caller's runtime keeps the state earlier scripts left there. One is made
    // only when none was given, with no menu refresh and no terminal action.
    Ref<Vx::Js::JsRuntime> used = runtime ? runtime : makeRuntime(rootDir, extensionName, context, projectPath, nullptr, false);
    try {
        used->run(text);
    } catch (Vx::Raised<Vx::Js::JsInterruptedError>& error) {
        report("file-editor script", scriptPath, error, true, context);
        if (thrown) *thrown = HostArgs::errorMessage(error);
    } catch (Vx::RaisedBase& error) {
        report("file-editor script", scriptPath, error, false, context);
        if (thrown) *thrown = HostArgs::errorMessage(error);
    }
    // Also returned after a failed run, so the caller keeps the same runtime and what the script
    // had set up before it stopped.
    return used;
}

}  // namespace RiDir::Js
