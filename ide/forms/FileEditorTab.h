// RiDir::Forms::FileEditorTab: an editor tab that an extension's file editor shows, with the
// script runtime behind it (null when the editor has none).
#pragma once

#include "foundation/lang/String.h"
#include "javascript/engine/JsRuntime.h"
#include "toolkit/view/View.h"

namespace RiDir::Forms {

class FileEditorTab : public Vx::Lang::Object {
    VX_OBJECT(FileEditorTab, "RiDir.Forms.FileEditorTab", Vx::Lang::Object)
public:
    FileEditorTab(const Vx::Ref<Vx::Lang::String>& path, const Vx::Ref<Vx::Uix::View>& page);

    Vx::Ref<Vx::Lang::String> path;
    Vx::Ref<Vx::Uix::View> page;
    Vx::Ref<Vx::Js::JsRuntime> jsRuntime;
};

}  // namespace RiDir::Forms
