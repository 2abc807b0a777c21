#include "ide/ai/IdeEditorBridge.h"

#include "foundation/lang/LogLine.h"

#include <string>

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = IdeEditorBridge::StringRef;

namespace {
void log(const std::string& line) { Vx::Lang::LogLine::print(String::fromUtf8(line)); }
std::string utf8(const StringRef& text) { return text ? text->toStdString() : std::string(); }
const char* flag(bool value) { return value ? "true" : "false"; }
}  // namespace

IdeEditorBridge::IdeEditorBridge(const Ref<EditorMap>& editorsByPath, const Ref<Vx::Uix::TabBar>& tabBar,
                                 const Ref<FolderTreeView>& fileTree)
    : editorsByPath(editorsByPath), tabBar(tabBar), fileTree(fileTree) {}

Ref<IdeEditorBridge::TextMap> IdeEditorBridge::snapshotOpenBuffers() const {
    auto snapshot = Vx::make<TextMap>();
    if (!editorsByPath) return snapshot;
    Ref<PathList> keys = editorsByPath->keys();
    for (int32_t i = 0; i < keys->getSize(); i++) {
        const Ref<Vx::Uix::TextEditor>& editor = editorsByPath->get(keys->get(i));
        if (!editor) continue;
        StringRef text = editor->getText();
        snapshot->set(keys->get(i), text ? text : String::empty());
    }
    return snapshot;
}

int32_t IdeEditorBridge::applyEdits(const Ref<TextMap>& writes, const Ref<TextMap>& snapshot,
                                    const Ref<PathList>& skipped) {
    VX_FRAME();
    if (!writes || writes->getSize() == 0) return 0;
    Ref<PathList> open = editorsByPath ? editorsByPath->keys() : Vx::make<PathList>();
    log("[editor.bridge] applyEdits: openEditorPaths=" + std::to_string(open->getSize()) +
        ", updatePaths=" + std::to_string(writes->getSize()));
    for (int32_t i = 0; i < open->getSize(); i++)
        log("[editor.bridge]   open[" + std::to_string(i) + "]='" + utf8(open->get(i)) + "'");
    // Used as an ordered set: each folder is read again once, however many files it received.
    auto folders = Vx::make<TextMap>();
    int32_t applied = 0;
    Ref<PathList> paths = writes->keys();
    for (int32_t i = 0; i < paths->getSize(); i++) {
        const StringRef& path = paths->get(i);
        bool isOpen = editorsByPath && editorsByPath->containsKey(path);
        log("[editor.bridge]   update[" + std::to_string(i) + "]='" + utf8(path) + "' contains=" + flag(isOpen));
        if (StringRef folder = parentDir(path)) folders->set(folder, folder);
        Ref<Vx::Uix::TextEditor> editor = isOpen ? editorsByPath->get(path) : nullptr;
        if (!editor) continue;
        StringRef current = editor->getText();
        if (!current) current = String::empty();
        StringRef before = snapshot && snapshot->containsKey(path) ? snapshot->get(path) : nullptr;
        log("[editor.bridge]     snapshotLen=" + std::to_string(before ? before->length() : 0) +
            ", currentLen=" + std::to_string(current->length()) + ", snapshotPresent=" + flag(before != nullptr));
        StringRef written = writes->get(path);
        // The tab already shows the agent's text: the IDE's look at the disk read the file back
        // in during the run. That is no edit of the user's; the tab is in step with the disk.
        if (written && written->equals(current.get())) {
            if (tabBar) tabBar->setDirty(path, false);
            if (onEditorSynced) onEditorSynced(path);
            log("[editor.bridge]     already holds the written text: " + utf8(path));
            applied++;
            continue;
        }
        // A tab with unsaved changes holds text that is on disk nowhere: the agent's write must
        // not take it away, however still the tab stood during the run.
        bool unsaved = tabBar && tabBar->isDirty(path);
        if (before && before->equals(current.get()) && !unsaved) {
            editor->setText(written);
            // The editor now holds what the file holds; setting it marked the tab as edited.
            if (tabBar) tabBar->setDirty(path, false);
            if (onEditorSynced) onEditorSynced(path);
            log("[editor.bridge]     applied setText for " + utf8(path));
            applied++;
        } else {
            log("[editor.bridge] skipped in-editor sync for " + utf8(path) +
                (unsaved ? " -- buffer has unsaved changes; disk is authoritative"
                         : " -- buffer changed during agent run; disk is authoritative"));
            if (skipped) skipped->add(path);
        }
    }
    if (fileTree && folders->getSize() > 0) {
        Ref<PathList> list = folders->keys();
        for (int32_t i = 0; i < list->getSize(); i++) {
            log("[editor.bridge]   tree.refreshAtPath(" + utf8(list->get(i)) + ")");
            fileTree->refreshAtPath(list->get(i));
        }
    }
    return applied;
}

StringRef IdeEditorBridge::parentDir(const StringRef& path) {
    if (String::isNullOrEmpty(path)) return nullptr;
    int32_t slash = path->lastIndexOf(VX_STR("/"));
    int32_t colon = path->lastIndexOf(VX_STR(":"));
    int32_t at = slash > colon ? slash : colon;
    if (at < 0) return nullptr;
    if (at == colon) return path->substring(0, at + 1);
    if (at == 0) return VX_STR("/");
    return path->substring(0, at);
}

}  // namespace RiDir
