// RiDir::FileEditors: files that an installed extension's file editor claims. Opening one
// builds the extension's form as the tab's page and runs its opening script; saving runs its
// save script in the runtime the opening script left, and only a save whose writes all reached
// the disk clears the tab's mark. The last claim in catalog order wins; a suffix matches
// ignoring case.
//
// An opening script in the IDE's scripting language (".vxs", any letter case) is started by the
// script host as class "Dabbet" and saving calls its onSave.
//
// Static operations over the start-up context; main thread only.
#pragma once

#include "foundation/lang/String.h"
#include "ide/forms/FileEditorTab.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/js/ScriptRunContext.h"

namespace RiDir {

class StartupContext;

class FileEditors : public Vx::Lang::Object {
    VX_OBJECT(FileEditors, "RiDir.FileEditors", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using CatalogRef = Vx::Ref<Modules::Extensions::ExtensionCatalog>;
    using TabRef = Vx::Ref<Forms::FileEditorTab>;
    // Moves the tab to the file just written at the path (a save-as).
    using MoveTo = Vx::Lang::Function<void(const StringRef&)>;

    static bool hasFileEditorFor(const CatalogRef& catalog, const StringRef& path);
    // The record with its form built and its opening script run; null when no installed
    // extension claims the path or its form file is missing or empty. A form that is not
    // well-formed raises. An opening script in the IDE's scripting language that fails is
    // said in "[vxs] " lines and leaves the tab without a session.
    static TabRef openFileEditorTab(const CatalogRef& catalog, const StringRef& path, const StringRef& workspaceFolder,
                                    const MoveTo& moveTo, const Vx::Ref<Js::ScriptRunContext>& context);
    // Runs the tab's save script; false with the message when the script is not there or
    // cannot be read, when it threw, or when a write it made failed.
    static bool saveFileEditorTab(const TabRef& tab, const StringRef& path, const Vx::Ref<Js::ScriptRunContext>& context,
                                  StringRef& failure);

    // Opening and saving in the IDE: the tab's record and page registered, its pixel buffers
    // marking it unsaved; false when no extension claims the path.
    static bool openIn(StartupContext* c, const StringRef& path);
    // Saves the tab id: the mark is cleared, or an alert says why not. Answers whether it saved.
    static bool saveIn(StartupContext* c, const StringRef& id);

private:
    FileEditors() = default;
};

}  // namespace RiDir
