/*
 * Answers a script's questions about the registry sign-in and builds the command line for the
 * bundled registry tool. Property reads and registryCommand both go through signedIn, which asks
 * for the current account anew each time, so nothing about the account is kept here; the only
 * state is the extension name, against which permissions are checked. registryCommand returns text
 * or raises at the first precondition that fails, and it starts no process.
 */
#include "ide/js/DovraAccountHost.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/RegistryAuth.h"
#include "ide/js/HostArgs.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::Extensions::ExtensionPermissionChecker;

DovraAccountHost::DovraAccountHost(const StringRef& extensionName)
    : extensionName(extensionName ? extensionName : String::empty()) {}

namespace {

// An account object that exists but is not logged in counts as none, so callers need only one null
// test.
Ref<RegistryAccount> signedIn() {
    Ref<RegistryAccount> account = RegistryAccount::current();
    return account && account->isLoggedIn() ? account : nullptr;
}

// Null becomes "", so a script reads username and displayName as strings even when nobody is
// signed in.
JsValue textOf(const Ref<String>& text) { return JsValue::fromString(text ? text : String::empty()); }

}  // namespace

std::optional<JsValue> DovraAccountHost::getProperty(const StringRef& name) {
    Ref<RegistryAccount> account = signedIn();
    if (HostArgs::is(name, "loggedIn")) return JsValue::fromBool(account != nullptr);
    if (HostArgs::is(name, "username")) return textOf(account ? account->username : nullptr);
    if (HostArgs::is(name, "displayName")) return textOf(account ? account->displayName : nullptr);
    // Every other name reads as null, including "open" and "registryCommand", which are listed as
    // names but work only through invokeMethod.
    return JsValue::fromNull();
}

void DovraAccountHost::setProperty(const StringRef&, const JsValue&) {}

Ref<Vx::Collections::List<DovraAccountHost::StringRef>> DovraAccountHost::listPropertyNames() {
    return HostArgs::names({"loggedIn", "username", "displayName", "open", "registryCommand"});
}

DovraAccountHost::StringRef DovraAccountHost::registryCommand(const Args& args) {
    VX_FRAME();
    // Both permissions are required before the arguments are looked at, so an extension lacking
    // one gets the refusal whatever it passed.
    ExtensionPermissionChecker::require(extensionName, VX_STR("system.execute"));
    ExtensionPermissionChecker::require(extensionName, VX_STR("internet"));
    if (args.size() != 2) VX_FAIL("dovra.account.registryCommand(action, folder)");
    StringRef action = HostArgs::text(args, 0, String::empty());
    // The action goes into the command line unquoted, unlike the paths and the address, so it must
    // stay limited to these fixed words.
    if (!HostArgs::is(action, "create") && !HostArgs::is(action, "publish"))
        VX_FAIL("Registry action must be create or publish");
    if (!signedIn()) VX_FAIL("Sign in through Ostrel Dovra > Account first");
    StringRef folder = HostArgs::text(args, 1, String::empty());
    if (folder->isEmpty()) VX_FAIL("Open an extension workspace first");
    Ref<Settings> settings = Settings::current.get();
    StringRef baseUrl = settings && settings->registryBaseUrl ? settings->registryBaseUrl->trim() : String::empty();
    if (baseUrl->isEmpty()) VX_FAIL(RegistryAuth::noAddressText);
    // The program and the account file are both located from the working directory at the time of
    // this call; the finished text does not follow a later change of directory.
    StringRef here = Vx::IO::File::getCurrentDirectory();
    StringRef program = Vx::IO::File::joinPath(here, VX_STR("extshelf"));
    StringRef accountFile = Vx::IO::File::joinPath(here, RegistryAccount::path());
    if (!Vx::make<Vx::IO::File>(program)->exists()) VX_FAIL(VX_STR("The bundled extshelf is missing from ") + here);
    using Vx::Lang::Process;
    // The parts in order are program, action, canonical folder, --account-file with its path,
    // --url with the address, and --json. Each literal carries its own surrounding spaces, so a
    // new part must bring its own too.
    return String::concat({Process::shellQuote(program).get(), VX_STR(" ").get(), action.get(), VX_STR(" ").get(),
                           Process::shellQuote(Process::canonicalPath(folder)).get(), VX_STR(" --account-file ").get(),
                           Process::shellQuote(accountFile).get(), VX_STR(" --url ").get(),
                           Process::shellQuote(baseUrl).get(), VX_STR(" --json").get()});
}

std::optional<JsValue> DovraAccountHost::invokeMethod(const StringRef& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "registryCommand")) return JsValue::fromString(registryCommand(args));
    if (HostArgs::is(name, "open")) {
        Program::openAccountWindow();
        return std::nullopt;
    }
    HostArgs::noMethod("dovra.account", name);
}

}  // namespace RiDir::Js
