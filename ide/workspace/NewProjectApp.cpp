/*
 * Fills in the app's panel settings and gives a new view the window and both callbacks before
 * installing it as content.
 */
#include "ide/workspace/NewProjectApp.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir {

NewProjectApp::NewProjectApp(Vx::Uix::Window* window, OpenAction onCreated, TemplateRunner templateRunner)
    : window(window), onCreated(std::move(onCreated)), templateRunner(std::move(templateRunner)) {
    title = VX_STR("New workspace");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    auto view = Vx::make<NewProjectView>();
    view->window = this->window;
    // The body needs this-> because the bare name means the parameter, already moved from.
    view->onCreated = this->onCreated;
    view->templateRunner = this->templateRunner;
    content = view;
}

}  // namespace RiDir
