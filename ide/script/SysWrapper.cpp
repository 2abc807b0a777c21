/*
 * Answers the static calls a script makes on Sys. invokeStatic picks the method by its index, and
 * the three that start commands must pass requireExecute first. capture and run then follow one
 * course: ask how much time is left, fail if there is none, let ScriptCommand run the command
 * within that time, and look at how it ended. A command that cannot start or writes too much costs
 * a log line and an empty string or -1, while a missing permission or a spent time limit is raised
 * to the caller. The platform name decides how arguments are quoted and tools are named.
 */
#include "ide/script/SysWrapper.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/process/Process.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/script/ScriptCommand.h"
#include "ide/settings/Settings.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;
using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionPermission;
using Modules::Extensions::ExtensionPermissionChecker;

namespace {

// An argument the script left out reads as an empty string instead of reaching past the end of the
// list.
Ref<String> text(const SysWrapper::Args& args, size_t index) {
    return index < args.size() ? args[index].asString() : String::empty();
}

void say(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

}  // namespace

Ref<Vx::Script::ScriptClassDesc> SysWrapper::describe() {
    // The order of these entries gives the indexes that invokeStatic switches on, so the two must
    // change together.
    auto desc = Vx::make<Vx::Script::ScriptClassDesc>(VX_STR("Sys"));
    desc->addStatic("capture", "(command: String)", "String");
    desc->addStatic("captureIn", "(command: String, dir: String)", "String");
    desc->addStatic("run", "(command: String)", "Int");
    desc->addStatic("extensionDir", "()", "String");
    desc->addStatic("workspaceDir", "()", "String");
    desc->addStatic("platform", "()", "String");
    desc->addStatic("quote", "(value: String)", "String");
    desc->addStatic("toolPath", "(name: String)", "String");
    return desc;
}

ScriptValue SysWrapper::invokeStatic(int32_t methodIndex, const Args& args) {
    VX_FRAME();
    // The gate comes before anything of the call is looked at.
    if (methodIndex >= 0 && methodIndex <= 2) requireExecute();
    switch (methodIndex) {
        case 0: return ScriptValue::ofString(capture(text(args, 0), context->baseDir));
        case 1: return ScriptValue::ofString(capture(text(args, 0), text(args, 1)));
        case 2: return ScriptValue::ofInt(run(text(args, 0)));
        case 3: return ScriptValue::ofString(String::orEmpty(context->baseDir));
        case 4: return ScriptValue::ofString(String::orEmpty(context->projectRoot));
        case 5: return ScriptValue::ofString(platformName());
        case 6: return ScriptValue::ofString(quoteArg(text(args, 0)));
        case 7: return ScriptValue::ofString(toolPath(text(args, 0)));
        default: return ScriptValue::voidValue();
    }
}

void SysWrapper::requireExecute() const {
    VX_FRAME();
    Ref<String> key = String::fromUtf8(ExtensionPermission::systemExecute);
    // The permission is looked up under the extension's local name. Without it the failure below
    // is raised, so the switch in invokeStatic is not reached.
    if (ExtensionPermissionChecker::check(context->localName, key)) return;
    // Permissions are the user's to grant, when installing in the manager; the extension's
    // own files cannot widen them.
    VX_FAIL(String::concat({VX_STR("extension '").get(), ExtensionCatalog::safeString(context->localName).get(),
                            VX_STR("' lacks permission '").get(), key.get(),
                            VX_STR("'. Grant it by installing the extension again from Extensions > Manage "
                                   "extensions..., whose card lists the permissions it asks for.")
                                .get()}));
}

double SysWrapper::secondsLeft() const {
    if (context->runtime) return context->runtime->secondsLeft();
    // While the main class is constructed the run's runtime is not in the context yet: the
    // command gets the whole limit.
    Ref<Settings> settings = Settings::current.get();
    // A limit of zero or less means no limit: 30 gives 30.0, while 0 gives infinity, which the
    // callers' test for "seconds <= 0" lets through.
    int32_t seconds = settings ? settings->scriptTimeLimitSeconds : Settings::defaultScriptTimeLimitSeconds;
    return seconds > 0 ? seconds : std::numeric_limits<double>::infinity();
}

void SysWrapper::failTimeLimit() const {
    VX_FRAME();
    // With a runtime in the context, the failure is left to it. Otherwise it is raised below from
    // the settings, where a limit of 10 gives "script: time limit of 10 s exceeded".
    if (context->runtime) context->runtime->failTimeLimit();
    Ref<Settings> settings = Settings::current.get();
    int32_t seconds = settings ? settings->scriptTimeLimitSeconds : Settings::defaultScriptTimeLimitSeconds;
    VX_FAIL(String::fromUtf8("script: time limit of " + std::to_string(seconds) + " s exceeded"));
}

Ref<String> SysWrapper::capture(const StringRef& commandLine, const StringRef& folder) {
    VX_FRAME();
    // The folder given comes first, then the extension's own, then "", which skips the folder test
    // below.
    Ref<String> where = String::isNullOrEmpty(folder) ? String::orEmpty(context->baseDir) : folder;
    double seconds = secondsLeft();
    // Tested before the command starts, so that a call with no time left has no side effects.
    if (seconds <= 0) failTimeLimit();
    Ref<Vx::Lang::ProgramRun> done;
    try {
        // The command would fail to start there with a line of its own on standard error only.
        Vx::IO::File dir(where);
        // This failure is raised inside the try on purpose of its handling: it ends like a command
        // that cannot start, with a line and an empty string. A missing folder gets the text of
        // ENOENT, a file in its place that of ENOTDIR.
        if (!where->isEmpty() && (!dir.exists() || !dir.isDirectory())) {
            const char* reason = std::strerror(dir.exists() ? ENOTDIR : ENOENT);
            VX_FAIL(String::concat({VX_STR("cannot enter the folder \"").get(), where.get(), VX_STR("\": ").get(),
                                    String::fromUtf8(reason).get()}));
        }
        done = ScriptCommand::run(commandLine, where, seconds);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[vxs] Sys.capture threw: ").get(), e.message().get()});
        return String::empty();
    }
    // Stands outside the try, since the catch above would turn the time-limit failure into an
    // empty string and the script would run on.
    if (done->timedOut) failTimeLimit();
    if (done->outputCapped) {
        say({VX_STR("[vxs] Sys.capture: the command wrote more than ").get(),
             String::fromUtf8(std::to_string(ScriptCommand::maxOutputBytes)).get(),
             VX_STR(" bytes and was stopped").get()});
        // The part of the output gathered up to the cap is dropped, so a script does not take a
        // cut text for the whole.
        return String::empty();
    }
    // The exit status is not looked at: a command that prints and then ends with status 1 still
    // has its output returned.
    return done->outputText();
}

int32_t SysWrapper::run(const StringRef& commandLine) {
    VX_FRAME();
    double seconds = secondsLeft();
    if (seconds <= 0) failTimeLimit();
    Ref<Vx::Lang::ProgramRun> done;
    try {
        done = ScriptCommand::run(commandLine, String::empty(), seconds);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[vxs] Sys.run threw: ").get(), e.message().get()});
        return -1;
    }
    // The command's output goes where the IDE's own goes, as a command it runs itself would.
    std::fwrite(done->outputBytes.data(), 1, done->outputBytes.size(), stdout);
    // Written out before the checks below, so that what a stopped command had printed still
    // appears ahead of the failure or the log line.
    std::fflush(stdout);
    if (done->timedOut) failTimeLimit();
    if (done->outputCapped) {
        say({VX_STR("[vxs] Sys.run: the command wrote more than ").get(),
             String::fromUtf8(std::to_string(ScriptCommand::maxOutputBytes)).get(),
             VX_STR(" bytes and was stopped").get()});
        // The same value as for a command that could not start; only the log line tells the two
        // apart.
        return -1;
    }
    return done->exitStatus;
}

Ref<String> SysWrapper::platformName() { return String::orEmpty(CommandPath::platform()); }

bool SysWrapper::isAmigaFamily() {
    Ref<String> name = platformName();
    // Only the beginning is compared, so a name with something after it, such as "morphos-ppc",
    // counts as well.
    return name->startsWith(VX_STR("amigaos")) || name->startsWith(VX_STR("morphos")) || name->startsWith(VX_STR("aros"));
}

Ref<String> SysWrapper::quoteArg(const StringRef& value) {
    Ref<String> text = String::orEmpty(value);
    return isAmigaFamily() ? Vx::Lang::Process::amigaShellQuote(text) : Vx::Lang::Process::shellQuote(text);
}

Ref<String> SysWrapper::toolPath(const StringRef& name) {
    Ref<String> text = String::orEmpty(name);
    // "build" becomes "./build", because a POSIX shell looks up a bare name in PATH and not in the
    // current folder. The name has to be relative: "/bin/ls" would become ".//bin/ls", a path
    // below the current folder.
    return isAmigaFamily() ? text : VX_STR("./") + text;
}

}  // namespace RiDir::Script
