/*
 * Answers what a script reads from and calls on the global "dovra". getProperty hands out the
 * sub-objects, while invokeMethod compares the name with each call in turn, does the work through
 * Program, Settings, Socket or DovraFsHost, and raises for a name it does not know. The
 * constructor takes fs, cli and menu; the remaining sub-objects are public fields filled in from
 * outside, and one left unset reads as null. Between calls the object itself remembers the web
 * server it started.
 */
#include "ide/js/DovraHost.h"

#include <memory>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/net/Socket.h"
#include "ide/cli/CommandPath.h"
#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"
#include "javascript/runtime/JsRootedValues.h"
#include "toolkit/native/FileRequester.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::Extensions::ExtensionPermissionChecker;

DovraHost::DovraHost(const Ref<DovraFsHost>& fs, const Ref<DovraCliHost>& cli, const Ref<DovraMenuHost>& menu,
                     Vx::Js::JsRuntime* runtime, const Ref<String>& extensionName)
    : fs(fs), cli(cli), menu(menu), extensionName(extensionName ? extensionName : String::empty()), runtime_(runtime) {}

namespace {

// A sub-object that this run does not have becomes a script null, so a script can test for it; the
// empty result at the end of getProperty is kept for unknown names.
JsValue hostValue(Vx::Js::JsHostObject* host) { return host ? JsValue::fromHostObject(host) : JsValue::fromNull(); }

}  // namespace

std::optional<JsValue> DovraHost::getProperty(const Ref<String>& name) {
    if (HostArgs::is(name, "fs")) return hostValue(fs.get());
    if (HostArgs::is(name, "cli")) return hostValue(cli.get());
    if (HostArgs::is(name, "workspace")) return hostValue(workspace.get());
    if (HostArgs::is(name, "tasks")) return hostValue(tasks.get());
    if (HostArgs::is(name, "menu")) return hostValue(menu.get());
    if (HostArgs::is(name, "editor")) return hostValue(editor.get());
    if (HostArgs::is(name, "form")) return hostValue(form.get());
    if (HostArgs::is(name, "http")) return hostValue(http.get());
    if (HostArgs::is(name, "account")) return hostValue(account.get());
    if (HostArgs::is(name, "projectPath")) return JsValue::fromString(projectPath ? projectPath : String::empty());
    if (HostArgs::is(name, "platform")) {
        Ref<String> platform = CommandPath::platform();
        return JsValue::fromString(platform ? platform : String::empty());
    }
    return std::nullopt;
}

void DovraHost::setProperty(const Ref<String>&, const JsValue&) {}

void DovraHost::traceValues(Vx::Js::JsTracer& tracer) {
    // Lets the collector reach the editor object from here, so that script values held through it
    // can stay alive.
    if (editor) tracer.markHostObject(editor.get());
}

Ref<Vx::Collections::List<Ref<String>>> DovraHost::listPropertyNames() {
    return HostArgs::names({"fs", "cli", "tasks", "workspace", "platform", "menu", "http", "webServer", "stopWebServer", "isWebServerRunning", "localIp", "localIps", "openFile",
                            "readFile", "writeFile", "downloadFolder", "refreshTree", "confirm", "templateDone", "form"});
}

void DovraHost::confirm(const Args& args) {
    // Too few arguments, or a third one that is no function, end the call quietly: no dialog opens
    // and no error is raised.
    if (args.size() < 3) return;
    Ref<String> title = HostArgs::text(args, 0, String::empty());
    // An empty title or button text gets a default, so confirm("", "Sure?", f) shows "Confirm"
    // with "OK" and "Cancel".
    if (title->isEmpty()) title = VX_STR("Confirm");
    Ref<String> message = HostArgs::text(args, 1, String::empty());
    if (!args[2].isFunction()) return;
    Ref<String> ok = HostArgs::text(args, 3, String::empty());
    if (ok->isEmpty()) ok = VX_STR("OK");
    Ref<String> cancel = HostArgs::text(args, 4, String::empty());
    if (cancel->isEmpty()) cancel = VX_STR("Cancel");
    // The dialog's answers keep the runtime and the callback until one of them runs.
    Ref<Vx::Js::JsRuntime> keep(runtime_);
    // The callback sits in a rooted list because a plain JsValue captured by the lambda would be
    // unknown to the collector. The shared pointer lets both button handlers, each with its own
    // copy of answer, use the same root.
    auto callback = std::make_shared<Vx::Js::JsRootedValues>(runtime_->heap());
    callback->values.push_back(args[2]);
    auto answer = [keep, callback](bool value) {
        try {
            // Runs when a button is pressed, usually long after confirm has returned, so the
            // script gets the answer through the callback's argument and not as a result.
            keep->callFunction(callback->values[0], JsValue::fromUndefined(), {JsValue::fromBool(value)});
        } catch (Vx::RaisedBase& e) {
            // Comes before the logging so that the runtime sees the exception first; what it does
            // not pass on is only logged, as the script call that opened the dialog is no longer
            // there to receive it.
            keep->passStop(e);
            Vx::Lang::LogLine::print(
                String::concat({VX_STR("dovra.confirm: callback threw: ").get(), HostArgs::errorMessage(e).get()}));
        }
        return true;
    };
    Program::showConfirm(title, message, ok, cancel, [answer]() { return answer(true); },
                         [answer]() { return answer(false); });
}

std::optional<JsValue> DovraHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "confirm")) {
        confirm(args);
        return std::nullopt;
    }
    if (HostArgs::is(name, "webServer")) {
        // The old server is stopped and forgotten before a new one is started, so this object
        // holds one at most. If startServer raises, activeServer stays null and isWebServerRunning
        // answers false.
        if (activeServer) activeServer->stop();
        activeServer = nullptr;
        if (!server) VX_FAIL("dovra.webServer: not available in this run");
        activeServer = server->startServer(args);
        return std::nullopt;
    }
    if (HostArgs::is(name, "stopWebServer")) {
        if (activeServer) activeServer->stop();
        activeServer = nullptr;
        return std::nullopt;
    }
    // Having a server is not enough: one that has ended by itself is still held here but answers
    // false.
    if (HostArgs::is(name, "isWebServerRunning")) return JsValue::fromBool(activeServer && activeServer->isRunning());
    if (HostArgs::is(name, "templateDone")) {
        Program::completePendingTemplate();
        return std::nullopt;
    }
    if (HostArgs::is(name, "localIp")) return JsValue::fromString(Vx::Net::Socket::getLocalIpAddress());
    if (HostArgs::is(name, "localIps")) return JsValue::fromString(Vx::Net::Socket::getLocalIpAddresses());
    if (HostArgs::is(name, "openFile")) {
        // Only a string is taken as the title; a number or an object leaves the default in place.
        Ref<String> title = !args.empty() && args[0].isString() ? args[0].stringValue : VX_STR("Select a file");
        Ref<String> chosen = Vx::Uix::FileRequester::requestFile(title, nullptr);
        // A null choice, with no file picked, reaches the script as null and not as an empty
        // string.
        return chosen ? JsValue::fromString(chosen) : JsValue::fromNull();
    }
    if (HostArgs::is(name, "readFile")) {
        // A refusal has to come as an exception, since no result is looked at here. It must stay
        // ahead of the read, because readTextAbsolute takes any path.
        ExtensionPermissionChecker::require(extensionName, VX_STR("system.read"));
        if (args.empty()) VX_FAIL("dovra.readFile(path): needs a path");
        Ref<String> path = HostArgs::text(args, 0, String::empty());
        if (path->isEmpty()) VX_FAIL("dovra.readFile: empty path");
        return JsValue::fromString(DovraFsHost::readTextAbsolute(path));
    }
    if (HostArgs::is(name, "writeFile")) {
        ExtensionPermissionChecker::require(extensionName, VX_STR("system.write"));
        // Both arguments must be present, so a forgotten text raises an error and does not empty
        // the file.
        if (args.size() < 2) VX_FAIL("dovra.writeFile(path, text): needs path + text");
        Ref<String> path = HostArgs::text(args, 0, String::empty());
        if (path->isEmpty()) VX_FAIL("dovra.writeFile: empty path");
        DovraFsHost::writeTextAbsolute(path, HostArgs::text(args, 1, String::empty()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "downloadFolder")) {
        Ref<Settings> settings = Settings::current.get();
        // "RAM:" stands in when there are no settings or the path is null; a path stored as an
        // empty string is returned as it is.
        if (!settings || !settings->aminetDownloadPath) return JsValue::fromString(VX_STR("RAM:"));
        return JsValue::fromString(settings->aminetDownloadPath);
    }
    if (HostArgs::is(name, "refreshTree")) {
        Program::refreshWorkspaceTree();
        return std::nullopt;
    }
    HostArgs::noMethod("dovra", name);
}

}  // namespace RiDir::Js
