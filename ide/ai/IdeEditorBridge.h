// RiDir::IdeEditorBridge: the chat panel's agent runs and the IDE's open editor tabs.
//
// Before a run the panel takes a snapshot of every open editor's text, so the tools read what
// the user sees; after the run each file the tools wrote reaches its open editor only when
// that editor still holds its snapshot text and its tab has no unsaved changes; one that
// already shows the written text (the IDE's disk check read the file back in during the run)
// counts as synced too. An editor the user changed meanwhile (or opened during the run), or
// whose tab was unsaved, keeps the user's text: the file on disk holds the agent's version,
// and the tab's next save asks before it overwrites that. The folders that received writes are
// read again in the workspace tree. Main thread only; the tools never call the bridge.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"

namespace RiDir {

class IdeEditorBridge : public Vx::Lang::Object {
    VX_OBJECT(IdeEditorBridge, "RiDir.IdeEditorBridge", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using EditorMap = Vx::Collections::HashMap<StringRef, Vx::Ref<Vx::Uix::TextEditor>>;
    using TextMap = Vx::Collections::HashMap<StringRef, StringRef>;
    using PathList = Vx::Collections::List<StringRef>;

    // The editor map is the one the program keeps as tabs open and close, not a copy.
    IdeEditorBridge(const Vx::Ref<EditorMap>& editorsByPath, const Vx::Ref<Vx::Uix::TabBar>& tabBar,
                    const Vx::Ref<FolderTreeView>& fileTree);

    // Path to whole text of every open editor, in the editor map's key order.
    Vx::Ref<TextMap> snapshotOpenBuffers() const;
    // Puts each written text into its open editor when that editor still holds its snapshot
    // text; gives the number of editors that hold the written text now. `skipped` (may be
    // null) receives the open paths that kept the user's text.
    int32_t applyEdits(const Vx::Ref<TextMap>& writes, const Vx::Ref<TextMap>& snapshot,
                       const Vx::Ref<PathList>& skipped = nullptr);
    // The folder holding a path as the workspace tree spells it, or null.
    static StringRef parentDir(const StringRef& path);

    // Told of each open editor that holds what its file holds now (the written text), so that
    // the tab takes the file's new version as the one it read; may be null.
    Vx::Lang::Function<void(const StringRef&)> onEditorSynced;

    Vx::Ref<EditorMap> editorsByPath;
    Vx::Ref<Vx::Uix::TabBar> tabBar;
    Vx::Ref<FolderTreeView> fileTree;
};

}  // namespace RiDir
