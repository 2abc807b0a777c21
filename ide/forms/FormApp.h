// RiDir::Forms::FormApp: the app in which an extension form is mounted. Its creator sets the
// title, overlay and singleton flags and the size; the content is the mounted form.
#pragma once

#include "ide/apps/App.h"

namespace RiDir::Forms {

class FormApp : public App {
    VX_OBJECT(FormApp, "RiDir.Forms.FormApp", App)
public:
    FormApp();

    // What the mount keeps alive while the app is open (the form's holder, or a script form's
    // record): the app lives as long as its panel, and the form's own widgets only link back
    // to it.
    Vx::Ref<Vx::Lang::Object> mountRecord;
};

}  // namespace RiDir::Forms
