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
#include "ide/script/ScriptEditorSession.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class ScriptExtensionHost : public Vx::Lang::Object {
    VX_OBJECT(ScriptExtensionHost, "RiDir.Script.ScriptExtensionHost", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using HostClasses = std::vector<Vx::Ref<Vx::Script::ScriptWrapperClass>>;

    // The started script, or null (after its line) when it could not be started.
    static Vx::Ref<ScriptEditorSession> runScript(const StringRef& className, const StringRef& scriptPath,
                                                  const StringRef& baseDir, const HostClasses& hostClasses);
    // Calls the main class's onOpen, when it has one; a failure is reported and goes no further.
    static void runOnOpen(const Vx::Ref<ScriptEditorSession>& session, const StringRef& className);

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
