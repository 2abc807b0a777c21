// RiDir::Forms::FormHandle: the operations a scripted mount gives the script's handle of its
// form. The mount fills it once the form is shown; until then every operation is null, and the
// script host's form object calls them. After the form is closed they still work on the hidden
// widgets, and close does nothing more.
//
// The operations hold the form's result, never the record that keeps the form open: the
// script's handle may live in the runtime that the open form keeps, so a hold the other way
// would keep the two alive for good.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/forms/FormBuildResult.h"
#include "toolkit/controls/ImageView.h"

namespace RiDir::Forms {

class FormHandle : public Vx::Lang::Object {
    VX_OBJECT(FormHandle, "RiDir.Forms.FormHandle", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    FormHandle() = default;

    Vx::Lang::Function<bool()> close;
    Vx::Lang::Function<bool(const StringRef&)> navigate;
    Vx::Lang::Function<Vx::Ref<FormBuildResult::ValueMap>()> values;
    // The same values as a script object of the heap given (FormBuildResult::collectAsJs).
    Vx::Lang::Function<Vx::Js::JsValue(Vx::Js::JsHeap&)> valuesAsJs;
    Vx::Lang::Function<bool(const StringRef&, const StringRef&)> setValue;
    Vx::Lang::Function<bool(const StringRef&, const StringRef&)> setOptions;
    Vx::Lang::Function<bool(const StringRef&)> reloadList;
    Vx::Lang::Function<Vx::Ref<Vx::Uix::ImageView>(const StringRef&)> image;
    StringRef baseFolder;
    // The extension that opens the form: its grants decide the form's files outside its folder.
    StringRef extensionName;
};

}  // namespace RiDir::Forms
