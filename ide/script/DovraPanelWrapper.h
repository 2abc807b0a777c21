// RiDir::Script::DovraPanelWrapper: the host class "Dovra" of extension scripts: one panel per
// run, built from a form document of the extension's folder, its widgets read and changed by
// id, and the widgets wired to the main class's callbacks (onButtonClick for buttons and for a
// text field's submit, onTreeSelect, onTreeExpand, onTableSelect).
//
// | Index | Static        | Parameters                                              | Returns |
// |-------|---------------|---------------------------------------------------------|---------|
// | 0     | open          | (formPath: String, placement: String, title: String)    | Void    |
// | 1     | navigate      | (viewName: String)                                      | Void    |
// | 2     | fieldText     | (id: String)                                            | String  |
// | 3     | setFieldText  | (id: String, text: String)                              | Void    |
// | 4     | setLabel      | (id: String, text: String)                              | Void    |
// | 5     | setButtonText | (id: String, text: String)                              | Void    |
// | 6     | table         | (id: String)                                            | Table   |
// | 7     | tree          | (id: String)                                            | Tree    |
// | 8     | setMarkdown   | (id: String, md: String)                                | Void    |
// | 9     | log           | (msg: String)                                           | Void    |
// | 10    | isOpen        | ()                                                      | Bool    |
//
// A run opens at most one panel; one opened while the main object is being constructed is
// shown but never wired, since the session reaches the context only after the constructor.
// The form document is found like every script file access, by real path inside the
// extension's folder, and the form's own relative paths stay confined to that folder too.
// Callbacks hold the run's context, not its runtime (PanelContext), and a call the script's
// own Tree.select or Tree.expand makes inside a callback counts toward the call depth limit.
#pragma once

#include "ide/script/PanelContext.h"
#include "script/program/ScriptFunction.h"
#include "script/program/ScriptWrapperClass.h"

namespace Vx::Uix {
class TableView;
class TextField;
class TreeView;
class View;
}  // namespace Vx::Uix

namespace RiDir::Script {

class DovraPanelWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(DovraPanelWrapper, "RiDir.Script.DovraPanelWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;
    using Method = Vx::Ref<Vx::Script::ScriptFunction>;
    using Form = Vx::Ref<Forms::FormBuildResult>;

    // The panel's preferred size (the app default is 300).
    static constexpr double panelSize = 420.0;

    explicit DovraPanelWrapper(Vx::Ref<PanelContext> context) noexcept : context(std::move(context)) {}

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;

    void openPanel(const StringRef& formPath, const StringRef& placement, const StringRef& title);
    void navigate(const StringRef& viewName);
    StringRef fieldText(const StringRef& id);
    void setFieldText(const StringRef& id, const StringRef& text);
    void setLabel(const StringRef& id, const StringRef& text);
    void setButtonText(const StringRef& id, const StringRef& text);
    Vx::Script::ScriptValue tableHandle(const StringRef& id);
    Vx::Script::ScriptValue treeHandle(const StringRef& id);
    void setMarkdown(const StringRef& id, const StringRef& md);

    // "leftSidebar" 1, "rightSidebar" 2, "topBar" 3, "bottomBar" 4, "leftOverlay" 6,
    // "rightOverlay" 7, anything else 5; exact letter case.
    static int32_t parsePlacement(const StringRef& placement);
    // True for the placements 1, 2, 6 and 7, which float as overlays.
    static bool isSidebar(int32_t placement);

    void wireButtons(const Form& form);
    void wireFields(const Form& form);
    void wireTrees(const Form& form);
    void wireTables(const Form& form);

    // Calls the method of the context's session with the texts; a failure is the line
    // "[vxs] handler threw: ..." and goes no further. Nothing happens once the run is released.
    static void callWithString(const Vx::Ref<PanelContext>& context, const Method& method, const StringRef& a);
    static void callWithTwoStrings(const Vx::Ref<PanelContext>& context, const Method& method, const StringRef& a,
                                   const StringRef& b);

    const Vx::Ref<PanelContext> context;

private:
    Method resolve(const char* name) const;
};

}  // namespace RiDir::Script
