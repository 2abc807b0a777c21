// RiDir::Script::SysWrapper: the host class "Sys" of extension scripts: shell commands for an
// extension the user granted "system.execute", the extension and workspace folders, the
// platform, and arguments quoted for the platform's shell.
//
// | Index | Static          | Parameters                        | Returns |
// |-------|-----------------|-----------------------------------|---------|
// | 0     | capture         | (command: String)                 | String  |
// | 1     | captureIn       | (command: String, dir: String)    | String  |
// | 2     | run             | (command: String)                 | Int     |
// | 3     | extensionDir    | ()                                | String  |
// | 4     | workspaceDir    | ()                                | String  |
// | 5     | platform        | ()                                | String  |
// | 6     | quote           | (value: String)                   | String  |
// | 7     | toolPath        | (name: String)                    | String  |
//
// The commands block the main thread, so each runs under what the script's call has left of
// its time limit and with an output cap (ScriptCommand); a command stopped at the limit ends
// the script's call with the time-limit failure.
#pragma once

#include "ide/script/PanelContext.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class SysWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(SysWrapper, "RiDir.Script.SysWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;

    explicit SysWrapper(Vx::Ref<PanelContext> context) noexcept : context(std::move(context)) {}

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;

    // The standard output of the command line run in the folder ("": the extension folder,
    // or the IDE's working folder when that is unset too); "" after a line when it fails.
    StringRef capture(const StringRef& commandLine, const StringRef& folder);
    // The exit status of the command line run in the IDE's working folder; -1 when it fails.
    int32_t run(const StringRef& commandLine);

    // The value as one argument of this platform's shell.
    static StringRef quoteArg(const StringRef& value);
    // The name as a command: "./" before it, except on the Amiga family.
    static StringRef toolPath(const StringRef& name);
    // The platform name, "" when there is none.
    static StringRef platformName();
    // Whether the platform's name begins with "amigaos", "morphos" or "aros".
    static bool isAmigaFamily();

    const Vx::Ref<PanelContext> context;

private:
    void requireExecute() const;
    // What the running call has left of the time limit.
    double secondsLeft() const;
    [[noreturn]] void failTimeLimit() const;
};

}  // namespace RiDir::Script
