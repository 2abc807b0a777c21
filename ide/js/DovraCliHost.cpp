/*
 * Lets a script run command lines through invokeMethod, which picks the branch by method name. The
 * run pair hands the line to the command-line view and returns nothing at once, while capture
 * waits and returns text. Each branch asks for the permission first, and capture checks the
 * script's time limit both before and after the command.
 */
#include "ide/js/DovraCliHost.h"

#include "ide/cli/CliApp.h"
#include "javascript/engine/JsRuntime.h"
#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

DovraCliHost::DovraCliHost(const Ref<CliApp>& cli, const Ref<String>& extensionName)
    : cli(cli), extensionName(extensionName ? extensionName : String::empty()) {}

std::optional<JsValue> DovraCliHost::getProperty(const Ref<String>&) { return std::nullopt; }

void DovraCliHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> DovraCliHost::listPropertyNames() { return HostArgs::names({}); }

std::optional<JsValue> DovraCliHost::invokeMethod(const Ref<String>& name, const std::vector<JsValue>& args) {
    VX_FRAME();
    const bool run = HostArgs::is(name, "run");
    if (run || HostArgs::is(name, "runInteractive")) {
        Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.execute"));
        Ref<String> line = HostArgs::text(args, 0, String::empty());
        // An empty line or a missing command-line view ends the call quietly, so the terminal is
        // not mounted for nothing.
        if (!cli || line->isEmpty()) return std::nullopt;
        if (mountTerminalAction) mountTerminalAction();
        if (run) cli->execute(line, Vx::Lang::ChildEnvironment::WithoutSecrets);
        else cli->executeInteractive(line, Vx::Lang::ChildEnvironment::WithoutSecrets);
        cli->focusInput();
        return std::nullopt;
    }
    if (HostArgs::is(name, "capture")) {
        Modules::Extensions::ExtensionPermissionChecker::require(extensionName, VX_STR("system.execute"));
        Ref<String> line = HostArgs::text(args, 0, String::empty());
        if (line->isEmpty()) return JsValue::fromString(String::empty());
        Ref<String> dir = HostArgs::text(args, 1, String::empty());
        // Without a second argument the command starts in the workspace folder; when that is not
        // set either, dir stays empty.
        if (dir->isEmpty()) {
            Ref<Settings> settings = Settings::current.get();
            if (settings && settings->workspaceFolder) dir = settings->workspaceFolder;
        }
        std::optional<int64_t> timeLeft;
        if (runtime) {
            // A script whose time is already spent is stopped here, before the command starts.
            runtime->checkTimeLimit();
            timeLeft = runtime->remainingMillis();
        }
        Ref<String> out = Program::runScriptCaptureOnMain(line, dir, timeLeft);
        // The wait counted against the script, so the limit is tested again before any output is
        // returned.
        if (runtime) runtime->checkTimeLimit();
        return JsValue::fromString(out ? out : String::empty());
    }
    HostArgs::noMethod("dovra.cli", name);
}

}  // namespace RiDir::Js
