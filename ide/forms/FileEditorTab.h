// RiDir::Forms::FileEditorTab: the record of an editor tab that an extension's file editor
// shows: the built form (its root is the tab's page), the save script, the extension's folder
// and id, and the run its opening script left, kept so that saving runs in the same one: a
// JavaScript runtime, or for an opening script in the IDE's scripting language its path and
// its session (none when it did not start). The record releases the session when the tab
// goes, which is when nothing can call the script any more.
#pragma once

#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "ide/script/ScriptEditorSession.h"
#include "javascript/engine/JsRuntime.h"

namespace RiDir::Forms {

class FileEditorTab : public Vx::Lang::Object {
    VX_OBJECT(FileEditorTab, "RiDir.Forms.FileEditorTab", Vx::Lang::Object)
public:
    FileEditorTab() = default;
    ~FileEditorTab() override {
        if (scriptSession) scriptSession->context->release();
    }

    Vx::Ref<FormBuildResult> form;
    Vx::Ref<Vx::Lang::String> onSaveScript;
    Vx::Ref<Vx::Lang::String> baseDir;
    Vx::Ref<Vx::Lang::String> extensionId;
    Vx::Ref<Vx::Js::JsRuntime> jsRuntime;
    Vx::Ref<Vx::Lang::String> scriptPath;
    Vx::Ref<Script::ScriptEditorSession> scriptSession;
    // The real path of the edited file when the tab opened: its saves land there (or beneath
    // the workspace), never where a link put in its place since would lead them (SavePlace).
    Vx::Ref<Vx::Lang::String> savesTo;
};

}  // namespace RiDir::Forms
