// RiDir::Forms::ScriptedFormRecord: what keeps a script's open form alive: the form's holder and
// the script's handler. The mount's app (a docked form) or its window record owns it while the
// form is open. The handler keeps the script's runtime, and the runtime may keep the script's
// handle of this form, so the form's own widgets reach the handler only through the record's
// back link: once the form is closed and dropped, nothing is left that holds itself.
#pragma once

#include "ide/apps/Backlink.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormResultHolder.h"

namespace RiDir::Forms {

class ScriptedFormRecord : public Vx::Lang::Object {
    VX_OBJECT(ScriptedFormRecord, "RiDir.Forms.ScriptedFormRecord", Vx::Lang::Object)
public:
    ScriptedFormRecord() : link(Vx::make<Backlink<ScriptedFormRecord>>(this)) {}
    ~ScriptedFormRecord() override { link->target = nullptr; }

    Vx::Ref<Backlink<ScriptedFormRecord>> link;
    Vx::Ref<FormResultHolder> form;
    FormBuilder::ScriptHandler handler;

    // The handler as the form's widgets call it: through the back link, the record kept alive
    // while it runs (a handler may close its own form); false once the record has gone.
    static FormBuilder::ScriptHandler through(const Vx::Ref<Backlink<ScriptedFormRecord>>& link) {
        return [link](const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<FormBuilder::ValueMap>& values) {
            Vx::Ref<ScriptedFormRecord> kept(link->target);
            if (!kept || !kept->handler) return false;
            FormBuilder::ScriptHandler handler = kept->handler;
            return handler(name, values);
        };
    }
};

}  // namespace RiDir::Forms
