// RiDir::Script::EditorWrapper: the host class "Editor" of file-editor scripts, all static, over
// the run's ScriptEditorContext:
//
// | Index | Static        | Parameters                       | Returns |
// |-------|---------------|----------------------------------|---------|
// | 0     | readFileText  | ()                               | String  |
// | 1     | writeFileText | (content: String)                | Void    |
// | 2     | saveAs        | (name: String, content: String)  | Bool    |
// | 3     | path          | ()                               | String  |
// | 4     | canvas        | (id: String)                     | Canvas  |
// | 5     | button        | (id: String)                     | Button  |
// | 6     | log           | (msg: String)                    | Void    |
//
// The edited file is read with its bytes kept and replaced whole (AtomicFileWriter), so a
// failed write leaves it as it was and raises into the script. saveAs writes another file for
// the extension only as far as the user granted: a relative name, or an absolute one inside
// the workspace, needs "workspace.write" and is opened beneath the workspace's descriptor
// (ConfinedFolder), so a name or a link that leads out is refused; any other absolute name
// needs "system.write". A refused name or a failed write answers false after a "[vxs] " line
// and leaves what was there; a missing grant raises. Main thread only.
#pragma once

#include "ide/script/ScriptEditorContext.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class EditorWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(EditorWrapper, "RiDir.Script.EditorWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;

    explicit EditorWrapper(Vx::Ref<ScriptEditorContext> context) noexcept : context(std::move(context)) {}

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;

    StringRef readFileText();
    void writeFileText(const StringRef& text);
    bool saveAs(const StringRef& name, const StringRef& text);
    Vx::Script::ScriptValue canvasHandle(const StringRef& id);
    Vx::Script::ScriptValue buttonHandle(const StringRef& id);

    const Vx::Ref<ScriptEditorContext> context;

private:
    // Writes the text where the name leads, if it may; the full path written, or null.
    StringRef writeElsewhere(const StringRef& name, const StringRef& text);
};

}  // namespace RiDir::Script
