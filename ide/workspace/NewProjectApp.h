// RiDir::NewProjectApp: the "New workspace" overlay: choose a parent folder, type a name, and
// Create makes the folder and opens it as the workspace.
//
// Workspace templates arrive with the workspace subsystem; the template runner is kept for them.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Label;
class TextField;
class Window;
}

namespace RiDir {

class NewProjectApp : public App {
    VX_OBJECT(NewProjectApp, "RiDir.NewProjectApp", App)
public:
    using OpenAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&)>;
    // (template id, extension, script, folder).
    using TemplateRunner = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&,
                                                   const Vx::Ref<Vx::Lang::String>&,
                                                   const Vx::Ref<Vx::Lang::String>&,
                                                   const Vx::Ref<Vx::Lang::String>&)>;

    NewProjectApp(Vx::Uix::Window* window, OpenAction onCreated, TemplateRunner templateRunner);

    // "Choose...": asks for the parent folder.
    bool chooseParent();
    // "Create": makes parent/name and opens it; false with a message when it cannot.
    bool create();

    Vx::Uix::Window* window;
    OpenAction onCreated;
    TemplateRunner templateRunner;
    Vx::Ref<Vx::Lang::String> parentFolder;
    Vx::Ref<Vx::Uix::Label> parentLabel;
    Vx::Ref<Vx::Uix::TextField> nameField;
    Vx::Ref<Vx::Uix::Label> messageLabel;
};

}  // namespace RiDir
