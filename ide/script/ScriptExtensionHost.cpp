/*
 * Takes a script from source text to a live object and calls its first callback. A start goes
 * through runScript: a new runtime, the host classes, then compileOrLoadCached, which gets its
 * text from readSource and ends in a cached or a freshly compiled program, then native code and
 * the main object. The steps share the one runtime, and the order matters because the program
 * depends on the classes registered in it. Failures turn into log lines and mostly a null result,
 * so callers test for null instead of catching.
 */
#include "ide/script/ScriptExtensionHost.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/extensions/Extension.h"
#include "ide/settings/Settings.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptProgram;
using Vx::Script::ScriptRuntime;
using Vx::Script::ScriptValue;

void ScriptExtensionHost::log(const StringRef& text) { Vx::Lang::LogLine::print(VX_STR("[vxs] ") + text); }

Ref<ScriptRuntime> ScriptExtensionHost::makeRuntime() {
    auto runtime = Vx::make<ScriptRuntime>();
    // Settings may not be there yet; the built-in default then applies. A limit of 30 passes
    // through unchanged, while -5 becomes 0.
    Ref<Settings> settings = Settings::current.get();
    int32_t seconds = settings ? settings->scriptTimeLimitSeconds : Settings::defaultScriptTimeLimitSeconds;
    runtime->setTimeLimitSeconds(seconds > 0 ? seconds : 0);
    return runtime;
}

Ref<String> ScriptExtensionHost::readSource(const StringRef& path) {
    if (String::isNullOrEmpty(path) || !Vx::IO::File(path).exists()) return nullptr;
    try {
        Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::IO::readBoundedBytes(path, Modules::Extensions::Extension::maxFileBytes);
        Ref<String> text = String::fromBytes(*bytes, VX_STR("UTF-8"));
        // An empty file counts as missing, so compileOrLoadCached reports it as not found and
        // never compiles empty text.
        return String::isNullOrEmpty(text) ? nullptr : text;
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Past the bound of an extension's files, or unreadable: said, then taken as missing.
        log(e.message());
        return nullptr;
    }
}

Ref<ScriptProgram> ScriptExtensionHost::compileOrLoadCached(ScriptRuntime& runtime, const StringRef& scriptPath) {
    VX_FRAME();
    Ref<String> source = readSource(scriptPath);
    if (!source) {
        log(VX_STR("file-editor script not found: ") + String::orEmpty(scriptPath));
        return nullptr;
    }
    Ref<String> cachePath;
    try {
        // The key covers the registered signatures as well as the source, so the host classes must
        // already be in the runtime here.
        cachePath = runtime.cachePathFor(source);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Without a cache folder of the user's the script is compiled every time.
        log(VX_STR("no compiled-script cache: ") + e.message());
    }
    if (cachePath) {
        // A null answer is no failure: the code falls through to a compile, which then writes this
        // same path.
        if (Ref<ScriptProgram> cached = runtime.loadCache(cachePath, source)) {
            log(VX_STR("loaded compiled cache: ") + cachePath);
            return cached;
        }
    }
    Ref<ScriptProgram> program = runtime.compile(source, scriptPath);
    // Compile errors come back inside the program, not as a raise. Returning here also keeps a
    // broken program out of the cache.
    if (program->hasErrors()) {
        log(String::concat({VX_STR("compile errors in ").get(), scriptPath.get(), VX_STR(":").get()}));
        for (const Ref<String>& error : program->errors) Vx::Lang::LogLine::print(VX_STR("  ") + error);
        return nullptr;
    }
    if (!cachePath) return program;
    try {
        // A failed write costs only the next start a compile; the program in hand is still
        // returned.
        runtime.saveCache(*program, source, cachePath);
        log(VX_STR("wrote compiled cache: ") + cachePath);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        log(String::concat({VX_STR("could not write cache ").get(), cachePath.get(), VX_STR(": ").get(), e.message().get()}));
    }
    return program;
}

Ref<ScriptEditorSession> ScriptExtensionHost::runScript(const StringRef& className, const StringRef& scriptPath,
                                                        const StringRef& baseDir, const HostClasses& hostClasses) {
    VX_FRAME();
    if (String::isNullOrEmpty(scriptPath) || !Vx::IO::File(scriptPath).exists()) {
        log(VX_STR("script not found: ") + String::orEmpty(scriptPath));
        return nullptr;
    }
    auto context = Vx::make<ScriptEditorContext>();
    context->baseDir = String::orEmpty(baseDir);
    context->logHandler = [](const StringRef& text) {
        log(text);
        return true;
    };
    Ref<ScriptRuntime> runtime = makeRuntime();
    context->runtime = runtime;
    // Must stay ahead of compileOrLoadCached: both the cache key and the wrapper indices in the
    // program come from this list and its order.
    for (const auto& hostClass : hostClasses) runtime->registerClass(hostClass);

    Ref<ScriptProgram> program;
    try {
        program = compileOrLoadCached(*runtime, scriptPath);
    } catch (Vx::RaisedBase& e) {
        log(String::concat({VX_STR("compile of ").get(), scriptPath.get(), VX_STR(" threw: ").get(), e.message().get()}));
        e->printWithStackTrace();
        return nullptr;
    }
    // No line is needed here, as compileOrLoadCached has already logged why it answered null.
    if (!program) return nullptr;
    try {
        // Native code is optional in this path: a raise is logged and the start goes on with the
        // program as it is, whereas runFileEditorScript lets the same raise end its start.
        runtime->compileAllNative(*program);
    } catch (Vx::RaisedBase& e) {
        log(VX_STR("compileAllNative threw: ") + e.message());
        e->printWithStackTrace();
    }
    ScriptValue instance;
    try {
        instance = runtime->newInstance(*program, String::orEmpty(className)->view(), {});
    } catch (Vx::RaisedBase& e) {
        log(String::concat({VX_STR("failed to construct '").get(), String::orEmpty(className).get(), VX_STR("': ").get(),
                            e.message().get()}));
        return nullptr;
    }
    // The context holds the runtime but is given neither program nor object here, so its
    // hasSession() is false; runOnOpen works from the session's own fields instead.
    return Vx::make<ScriptEditorSession>(runtime, program, instance, context);
}

void ScriptExtensionHost::runOnOpen(const Ref<ScriptEditorSession>& session, const StringRef& className) {
    VX_FRAME();
    if (!session) return;
    Ref<Vx::Script::ScriptFunction> onOpen = session->program->lookup(String::orEmpty(className)->view(), "onOpen");
    // The callback is optional, so a class without onOpen is passed over silently.
    if (!onOpen) return;
    try {
        session->runtime->call(*session->program, &session->instance, *onOpen, {});
    } catch (Vx::RaisedBase& e) {
        log(VX_STR("onOpen threw: ") + e.message());
    }
}

}  // namespace RiDir::Script
