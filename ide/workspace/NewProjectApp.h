// RiDir::NewProjectApp: the "New workspace" overlay panel, a NewProjectView on the left side.
// A new app and view are made each time the panel opens; nothing is kept between uses.
#pragma once

#include "ide/apps/App.h"
#include "ide/workspace/NewProjectView.h"

namespace Vx::Uix {
class Window;
}  // namespace Vx::Uix

namespace RiDir {

class NewProjectApp : public App {
    VX_OBJECT(NewProjectApp, "RiDir.NewProjectApp", App)
public:
    using OpenAction = NewProjectView::OpenAction;
    using TemplateRunner = Program::TemplateRunner;

    NewProjectApp(Vx::Uix::Window* window, OpenAction onCreated, TemplateRunner templateRunner);

    // Not owned: the main window outlives every panel.
    Vx::Uix::Window* window;
    OpenAction onCreated;
    TemplateRunner templateRunner;
};

}  // namespace RiDir
