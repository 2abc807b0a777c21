/*
 * Opens and saves files whose suffix an installed extension claims with a form of its own. openIn
 * finds the claim, builds the form, runs the opening script and registers tab and page under the
 * file's path; saveIn later finds the tab by that id and runs the save. Scripts ending in ".vxs"
 * go to ScriptExtensionHost and keep a session in the tab, the others go to JsExtensionHost and
 * keep a runtime, and the save takes its route from what the opening left there. A script's
 * save-as comes back through moveTo, which replaces the tab.
 */
#include "ide/editing/FileEditors.h"

#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/xml/XmlParser.h"
#include "ide/cli/CliApp.h"
#include "ide/editing/EditorTabs.h"
#include "ide/editing/SavePlace.h"
#include "ide/editing/Saving.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/PixelCanvas.h"
#include "ide/js/DovraEditorHost.h"
#include "ide/js/DovraHost.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/script/ScriptExtensionHost.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/TabBar.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Modules::Extensions::Extension;
using Modules::Extensions::ExtensionFileEditor;
using Modules::Extensions::ExtensionManager;

namespace {

// Both references are null until a claim is found; openFileEditorTab takes a null editor to mean
// that nobody claims the path.
struct Claim {
    Ref<Extension> extension;
    Ref<ExtensionFileEditor> editor;
};

// Every installed extension's claims in catalog order; `visit` answers false to stop.
template <typename Visit>
void eachClaim(const FileEditors::CatalogRef& catalog, const Ref<String>& path, Visit&& visit) {
    if (!catalog || !path) return;
    auto extensions = catalog->entries;
    for (int32_t i = 0; extensions && i < extensions->getSize(); i++) {
        Ref<Extension> ext = extensions->get(i);
        // Extensions that are in the catalog but not installed claim nothing.
        if (!ext || !ext->fileEditors || !ExtensionManager::isInstalled(ext)) continue;
        for (int32_t j = 0; j < ext->fileEditors->getSize(); j++) {
            Ref<ExtensionFileEditor> editor = ext->fileEditors->get(j);
            if (!editor || String::isNullOrEmpty(editor->extension)) continue;
            // The visitor is called for matching suffixes only, and its false ends the walk over
            // all extensions, not just over this one's editors.
            if (Program::pathEndsWithIgnoreCase(path, editor->extension) && !visit(Claim{ext, editor})) return;
        }
    }
}


// The editor object of a runtime's "dovra".
Ref<Js::DovraEditorHost> editorOf(const Ref<Vx::Js::JsRuntime>& runtime) {
    // Null at any step of the way: no runtime, no "dovra" global, a value that is no host object,
    // or a host object of another class, which the dynamic_cast turns into null.
    if (!runtime) return nullptr;
    std::optional<Vx::Js::JsValue> dovra = runtime->getGlobal(VX_STR("dovra"));
    if (!dovra || !dovra->isHostObject()) return nullptr;
    auto* host = dynamic_cast<Js::DovraHost*>(dovra->hostObjectValue);
    return host ? host->editor : nullptr;
}

// Made anew for each opening and each save, so a script gets the window and the slots that the
// context holds at that moment.
Ref<Js::ScriptRunContext> runContext(StartupContext* c) {
    auto context = Vx::make<Js::ScriptRunContext>();
    context->window = c->mainWindow;
    context->cli = Program::workspaceTerminal;
    context->leftSlot = c->leftSlot;
    context->rightSlot = c->rightSlot;
    context->topSlot = c->topSlot;
    context->bottomSlot = c->bottomSlot;
    context->appButtonBar = c->appBar;
    return context;
}

}  // namespace

// One match is enough, so the visitor stops the walk at the first.
bool FileEditors::hasFileEditorFor(const CatalogRef& catalog, const Ref<String>& path) {
    bool found = false;
    eachClaim(catalog, path, [&](const Claim&) {
        found = true;
        return false;
    });
    return found;
}

// Null means that no form could be shown: no claim, a form file that is unreadable or empty, or a
// failed build. Once the form stands, the tab is answered even when its opening script cannot be
// read or, for a ".vxs" script, raises.
FileEditors::TabRef FileEditors::openFileEditorTab(const CatalogRef& catalog, const Ref<String>& path,
                                                   const Ref<String>& workspaceFolder, const MoveTo& moveTo,
                                                   const Ref<Js::ScriptRunContext>& context) {
    VX_FRAME();
    Claim claim;
    eachClaim(catalog, path, [&](const Claim& found) {
        claim = found;
        // Answering true lets the walk go on, so the last claim in catalog order wins: when two
        // installed extensions claim the same suffix, the later entry's editor is used.
        return true;
    });
    if (!claim.editor) return nullptr;
    Ref<String> id = String::orEmpty(claim.extension->localName);
    Ref<String> baseDir = Program::extensionBaseFolder(id, claim.extension->rootDir);
    // The two parts are joined without a separator, so one of them must bring it. The script paths
    // further down are built the same way.
    Ref<String> formPath = String::concat({baseDir.get(), String::orEmpty(claim.editor->viewTemplate).get()});
    Ref<String> text;
    try {
        text = Vx::IO::readBoundedText(formPath, Modules::Extensions::Extension::maxFileBytes);
    } catch (Vx::RaisedBase& e) {
        Vx::Lang::LogLine::print(String::concat(
            {VX_STR("[file-editor] form read failed: ").get(), formPath.get(), VX_STR(": ").get(), e.message().get()}));
        return nullptr;
    }
    if (String::isNullOrEmpty(text)) {
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("[file-editor] form missing or empty: ").get(), formPath.get()}));
        return nullptr;
    }
    Vx::Xml::XmlParser parser(text);
    auto document = parser.parse();
    // The builder wants handlers for the form's actions; these do nothing and answer true.
    auto yes = [](const Ref<Vx::Uix::View>&) { return true; };
    auto named = [](const Ref<String>&) { return true; };
    auto builder = Vx::make<Forms::FormBuilder>();
    builder->extensionName = id;
    builder->extensionFolder = baseDir;
    Ref<Forms::FormBuildResult> form = builder->build(document, Program::getRootLayerPane(), baseDir, yes, yes, named,
                                                      named, [](const Ref<String>&, bool) { return true; });
    // A tab that leaves this method has a form with a root view, and openIn relies on that when it
    // registers the page.
    if (!form || !form->root) return nullptr;
    auto tab = Vx::make<Forms::FileEditorTab>();
    tab->form = form;
    tab->onSaveScript = claim.editor->onSave;
    tab->baseDir = baseDir;
    tab->extensionId = id;
    // The real place of the file is found once, at opening, and stays with the tab. The script's
    // editor object gets this path both here and at a save that makes its own runtime.
    tab->savesTo = SavePlace::of(path).realPath;
    // Without an opening script the tab is complete. A save script can still run;
    // saveFileEditorTab then makes the runtime.
    if (String::isNullOrEmpty(claim.editor->onOpen)) return tab;
    Ref<String> script = String::concat({baseDir.get(), claim.editor->onOpen.get()});
    Ref<String> folder = String::orEmpty(workspaceFolder);
    if (Program::pathEndsWithIgnoreCase(script, VX_STR(".vxs"))) {
        // Set before the script is run. If the start raises, the tab has a path but no session,
        // and by that saveFileEditorTab knows that the script is not running.
        tab->scriptPath = script;
        // Editor.saveAs has written the file where it may; the tab follows it.
        Script::ScriptExtensionHost::SaveAsHandler movedTo = [moveTo](const Ref<String>& written, const Ref<String>&) {
            if (moveTo) moveTo(written);
            return true;
        };
        try {
            tab->scriptSession = Script::ScriptExtensionHost::runFileEditorScript(
                script, baseDir, id, path, folder, movedTo, form, context ? context->window : nullptr);
        } catch (Vx::RaisedBase& e) {
            // The form stays, without a script: saving it says so.
            Script::ScriptExtensionHost::log(
                String::concat({VX_STR("file-editor script failed: ").get(), script.get(), VX_STR(": ").get(),
                                e.message().get()}));
        }
        return tab;
    }
    // The tab's save-as: the content goes to the new path (a relative one is the workspace's),
    // never through a link to nothing nor through one out of the workspace (SavePlace).
    auto saveAs = [folder, moveTo](const Ref<String>& target, const Ref<String>& content) {
        VX_FRAME();
        // A leading "/" or a ":" anywhere makes the target absolute, so "/tmp/a.txt" and
        // "Work:a.txt" are used as they are. "a.txt" goes into the workspace folder, or stays as
        // it is while no folder is open.
        bool absolute = target->startsWith(VX_STR("/")) || target->indexOf(VX_STR(":")) >= 0;
        Ref<String> full = absolute || folder->isEmpty() ? target : FolderTreeView::childPath(folder, target);
        try {
            SavePlace::replace(full, content, nullptr, SavePlace::realFolder(folder));
        } catch (Vx::RaisedBase& e) {
            Ref<String> message = String::concat({VX_STR("[saveAs] write failed: ").get(), e.message().get()});
            Vx::Lang::LogLine::print(message);
            VX_FAIL(message);
        }
        // Comes after the write, so the tab is not sent to a path before its content is there.
        // Without a moveTo the file is written and the tab stays.
        if (moveTo) moveTo(full);
    };
    Ref<Vx::Js::JsRuntime> runtime = Js::JsExtensionHost::makeRuntime(baseDir, id, context, folder, nullptr, false);
    // The object is filled before the script runs, because the script can ask for the path, the
    // form or a save-as from its first line on.
    if (Ref<Js::DovraEditorHost> editor = editorOf(runtime)) {
        editor->path = path;
        editor->savesTo = tab->savesTo;
        editor->formResult = form;
        editor->projectRoot = folder;
        editor->saveAsHandler = saveAs;
    }
    // A script file that is not there leaves the tab without a runtime, as an editor without
    // an opening script has.
    if (!Js::JsExtensionHost::readScript(script)) return tab;
    // The tab keeps the runtime that this call answers, and the save script later runs in it, so
    // it can reach what the opening script left there.
    tab->jsRuntime = Js::JsExtensionHost::runFileEditorScript(script, baseDir, id, folder, context, runtime);
    return tab;
}

// True means saved or nothing to save, and failure is then null. False comes with a text in
// failure on all of its paths, which saveIn shows to the user.
bool FileEditors::saveFileEditorTab(const TabRef& tab, const Ref<String>& path, const Ref<Js::ScriptRunContext>& context,
                                    Ref<String>& failure) {
    VX_FRAME();
    failure = nullptr;
    // A script path is set only for a ".vxs" opening script, so this branch takes those tabs and
    // the JavaScript route below never sees them.
    if (tab && tab->form && tab->scriptPath) {
        if (!tab->scriptSession) {
            failure = String::concat({VX_STR("the editor's script is not running: ").get(), tab->scriptPath.get()});
            return false;
        }
        // A script without onSave has nothing to write; one that raised has not saved.
        Ref<String> thrown;
        Script::ScriptExtensionHost::runSave(tab->scriptSession, &thrown);
        if (thrown) failure = String::concat({VX_STR("the save script failed: ").get(), thrown.get()});
        return !thrown;
    }
    // Without a form or a save script there is nothing to write, and that counts as saved.
    if (!tab || !tab->form || String::isNullOrEmpty(tab->onSaveScript)) return true;
    Ref<String> baseDir = String::orEmpty(tab->baseDir);
    Ref<String> script = String::concat({baseDir.get(), tab->onSaveScript.get()});
    // A script of the IDE's own language saves through the onSave of the class its opening
    // script starts; a save script of its own would have no such object to call.
    if (Program::pathEndsWithIgnoreCase(script, VX_STR(".vxs"))) {
        failure = String::concat({VX_STR("the save script ").get(), script.get(),
                                  VX_STR(" is in the IDE's scripting language, which saves only through the opening "
                                         "script: name it as the editor's \"onOpen\" and give its class Dabbet an onSave")
                                      .get()});
        return false;
    }
    Ref<Vx::Js::JsRuntime> runtime = tab->jsRuntime;
    // Happens when the editor has no opening script or its file was not there. The new runtime
    // gets the file's path, its real place and the form, so the save script can read the form's
    // content.
    if (!runtime) {
        runtime = Js::JsExtensionHost::makeRuntime(baseDir, tab->extensionId, context, String::empty(), nullptr, false);
        if (Ref<Js::DovraEditorHost> editor = editorOf(runtime)) {
            editor->path = path;
            editor->savesTo = tab->savesTo;
            editor->formResult = tab->form;
        }
    }
    Ref<Js::DovraEditorHost> editor = editorOf(runtime);
    // The editor object lives on in the runtime between saves. A failure left from an earlier one
    // would make this save fail too.
    if (editor) editor->writeFailure = nullptr;
    Ref<String> thrown;
    tab->jsRuntime = Js::JsExtensionHost::runFileEditorScript(script, baseDir, tab->extensionId, String::empty(), context,
                                                              runtime, &thrown);
    // Looked at before the thrown text: a script may catch the failed write and end normally, and
    // the file is still not saved. When both are there, the write's own message is the one shown.
    if (editor && editor->writeFailure) {
        failure = editor->writeFailure;
        editor->writeFailure = nullptr;
        return false;
    }
    // A save script that throws has not saved: the tab keeps its unsaved mark.
    if (thrown) {
        failure = String::concat({VX_STR("the save script failed: ").get(), thrown.get()});
        return false;
    }
    return true;
}

// False means that no form tab was made and nothing was registered, so the caller can open the
// path in another way. The registries for file-editor tabs and pages must exist before the call.
bool FileEditors::openIn(StartupContext* c, const Ref<String>& path) {
    VX_FRAME();
    if (!hasFileEditorFor(c->extensionCatalog, path)) return false;
    Ref<String> old = path;
    // After a save-as the old tab closes and the new path opens in its own, once the script
    // that asked has returned: the script runs in the old tab's run.
    MoveTo moveTo = [c, old](const Ref<String>& full) {
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [c, old, full]() {
            // The old tab closes before the new one opens. If the script saved to the same path,
            // the other order would close the tab just opened.
            if (c->tabBar) c->tabBar->closeTab(old);
            if (c->openPathAction) c->openPathAction(full);
        });
    };
    TabRef tab = openFileEditorTab(c->extensionCatalog, path, EditorTabs::workspaceFolder(c), moveTo, runContext(c));
    if (!tab) return false;
    // The path is the tab's id. This entry serves the save and the menu states, the next one lets
    // tabActivated find the page.
    c->fileEditorTabsByTab->set(path, tab);
    c->pagesByTab->set(path, tab->form->root);
    // A change in any pixel canvas of the form puts the unsaved mark on this tab. A form without
    // canvases may have no list at all.
    for (int32_t i = 0; tab->form->pixelCanvases && i < tab->form->pixelCanvases->getSize(); i++)
        tab->form->pixelCanvases->get(i)->onChange = Saving::dirtyCallback(c, path);
    return true;
}

// False also for an id that has no file-editor tab, and then without an alert.
bool FileEditors::saveIn(StartupContext* c, const Ref<String>& id) {
    VX_FRAME();
    TabRef tab = c->fileEditorTabsByTab && c->fileEditorTabsByTab->containsKey(id) ? c->fileEditorTabsByTab->get(id)
                                                                                 : nullptr;
    if (!tab) return false;
    Ref<String> failure;
    bool saved;
    try {
        saved = saveFileEditorTab(tab, id, runContext(c), failure);
    } catch (Vx::RaisedBase& e) {
        // An exception ends in the same alert as a failure that was answered, so the caller sees
        // no difference.
        saved = false;
        failure = e.message();
    }
    if (!saved) {
        Program::showAlert(String::concat({VX_STR("Could not save ").get(), id.get(), VX_STR(": ").get(),
                                           String::orEmpty(failure).get()}));
        return false;
    }
    // Reached only after a successful save; on a failure the unsaved mark stays as it was.
    if (c->tabBar) c->tabBar->setDirty(id, false);
    return true;
}

}  // namespace RiDir
