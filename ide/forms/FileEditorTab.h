// RiDir::Forms::FileEditorTab: the record of an editor tab that an extension's file editor
// shows: the built form (its root is the tab's page), the save script, the extension's folder
// and id, and the JavaScript runtime the opening script ran in, kept so that the save script
// runs in the same one.
#pragma once

#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "javascript/engine/JsRuntime.h"

namespace RiDir::Forms {

class FileEditorTab : public Vx::Lang::Object {
    VX_OBJECT(FileEditorTab, "RiDir.Forms.FileEditorTab", Vx::Lang::Object)
public:
    FileEditorTab() = default;

    Vx::Ref<FormBuildResult> form;
    Vx::Ref<Vx::Lang::String> onSaveScript;
    Vx::Ref<Vx::Lang::String> baseDir;
    Vx::Ref<Vx::Lang::String> extensionId;
    Vx::Ref<Vx::Js::JsRuntime> jsRuntime;
};

}  // namespace RiDir::Forms
