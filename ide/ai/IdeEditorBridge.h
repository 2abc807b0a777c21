// RiDir::IdeEditorBridge: how the assistant reaches the open editors: the text of an open tab
// by its id (the file path), and the list of open tabs.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"

namespace RiDir {

class IdeEditorBridge : public Vx::Lang::Object {
    VX_OBJECT(IdeEditorBridge, "RiDir.IdeEditorBridge", Vx::Lang::Object)
public:
    using EditorMap = Vx::Collections::HashMap<Vx::Ref<Vx::Lang::String>, Vx::Ref<Vx::Uix::TextEditor>>;
    using IdList = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;

    IdeEditorBridge(const Vx::Ref<EditorMap>& editorsByTab, const Vx::Ref<Vx::Uix::TabBar>& tabBar,
                    const Vx::Ref<FolderTreeView>& fileTree);

    // The ids of the tabs that have a text editor.
    Vx::Ref<IdList> openTabIds() const;
    // The whole text of the editor open under the id, or null when none is.
    Vx::Ref<Vx::Lang::String> textOf(const Vx::Ref<Vx::Lang::String>& tabId) const;
    // The id of the active tab ("" for none).
    Vx::Ref<Vx::Lang::String> activeTabId() const;

    Vx::Ref<EditorMap> editorsByTab;
    Vx::Ref<Vx::Uix::TabBar> tabBar;
    Vx::Ref<FolderTreeView> fileTree;
};

}  // namespace RiDir
