#include "ide/ai/IdeEditorBridge.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

IdeEditorBridge::IdeEditorBridge(const Ref<EditorMap>& editorsByTab, const Ref<Vx::Uix::TabBar>& tabBar,
                                 const Ref<FolderTreeView>& fileTree)
    : editorsByTab(editorsByTab), tabBar(tabBar), fileTree(fileTree) {}

Ref<IdeEditorBridge::IdList> IdeEditorBridge::openTabIds() const {
    auto ids = Vx::make<IdList>();
    if (!editorsByTab) return ids;
    for (auto& key : editorsByTab->keys()) ids->add(key);
    return ids;
}

Ref<String> IdeEditorBridge::textOf(const Ref<String>& tabId) const {
    if (!editorsByTab || !tabId || !editorsByTab->containsKey(tabId)) return nullptr;
    const Ref<Vx::Uix::TextEditor>& editor = editorsByTab->get(tabId);
    return editor ? editor->getText() : nullptr;
}

Ref<String> IdeEditorBridge::activeTabId() const {
    if (!tabBar || !tabBar->getActiveId()) return String::empty();
    return tabBar->getActiveId();
}

}  // namespace RiDir
