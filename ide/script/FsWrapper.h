// RiDir::Script::FsWrapper: the host class "Fs" of extension scripts: text files inside the
// extension's own folder and nowhere else, each read, write and removal made beneath the
// folder's descriptor (ScriptFolderPath).
//
// | Index | Static    | Parameters                     | Returns |
// |-------|-----------|--------------------------------|---------|
// | 0     | readText  | (path: String)                 | String  |
// | 1     | writeText | (path: String, text: String)   | Bool    |
// | 2     | exists    | (path: String)                 | Bool    |
// | 3     | remove    | (path: String)                 | Bool    |
//
// Text keeps its bytes: a file read and written back unchanged is the same file. A write
// replaces the file whole (replace-file), so one that fails leaves the old contents and
// answers false. File problems never raise: a refused path touches nothing, and failures are
// "[vxs] Fs..." lines with an empty or false answer.
#pragma once

#include "ide/script/PanelContext.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class FsWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(FsWrapper, "RiDir.Script.FsWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;

    explicit FsWrapper(Vx::Ref<PanelContext> context) noexcept : context(std::move(context)) {}

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;

    // The file's text; "" when there is no file, it is refused or it cannot be read (after a line).
    StringRef readText(const StringRef& path) const;
    // Whether the file now holds the text.
    bool writeText(const StringRef& path, const StringRef& text) const;

    const Vx::Ref<PanelContext> context;
};

}  // namespace RiDir::Script
