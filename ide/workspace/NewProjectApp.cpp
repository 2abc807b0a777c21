#include "ide/workspace/NewProjectApp.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "ide/apps/AppPlacement.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

NewProjectApp::NewProjectApp(Vx::Uix::Window* window, OpenAction onCreated, TemplateRunner templateRunner)
    : window(window), onCreated(std::move(onCreated)), templateRunner(std::move(templateRunner)),
      parentFolder(String::empty()) {
    title = VX_STR("New workspace");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    auto page = Vx::make<Vx::Uix::VStack>(6.0);
    page->setPadding(10.0, 10.0);
    page->addChild(Vx::make<Vx::Uix::Label>(VX_STR("Parent folder")));
    parentLabel = Vx::make<Vx::Uix::Label>(VX_STR("(none chosen)"));
    page->addChild(parentLabel);
    page->addChild(Vx::make<Vx::Uix::Button>(VX_STR("Choose..."), [this](const Ref<Vx::Uix::View>&) {
        return chooseParent();
    }));
    page->addChild(Vx::make<Vx::Uix::Label>(VX_STR("Name")));
    nameField = Vx::make<Vx::Uix::TextField>();
    page->addChild(nameField);
    page->addChild(Vx::make<Vx::Uix::Button>(VX_STR("Create"), [this](const Ref<Vx::Uix::View>&) { return create(); }));
    messageLabel = Vx::make<Vx::Uix::Label>(String::empty());
    page->addChild(messageLabel);
    content = page;
}

bool NewProjectApp::chooseParent() {
    VX_FRAME();
    Ref<String> picked = Vx::Uix::FolderRequester::requestFolder(VX_STR("Choose parent folder"), nullptr);
    if (window) window->repaint();
    if (!picked || picked->isEmpty()) return true;
    parentFolder = picked;
    parentLabel->text = picked;
    parentLabel->requestRepaint();
    return true;
}

bool NewProjectApp::create() {
    VX_FRAME();
    auto fail = [this](const Ref<String>& message) {
        messageLabel->text = message;
        messageLabel->requestRepaint();
        return false;
    };
    Ref<String> name = nameField->getText()->trim();
    if (parentFolder->isEmpty()) return fail(VX_STR("Choose a parent folder first."));
    // The name is one folder inside the parent, never a path that leaves it.
    if (name->isEmpty() || name->indexOf(VX_STR("/")) >= 0 || name->indexOf(VX_STR(":")) >= 0 ||
        name->equals(VX_STR(".").get()) || name->equals(VX_STR("..").get()))
        return fail(VX_STR("Type a folder name."));
    Ref<String> folder = Vx::IO::File::joinPath(parentFolder, name);
    if (Vx::IO::File(folder).exists()) return fail(VX_STR("That folder already exists."));
    if (!Vx::IO::File::createDirectory(folder)) return fail(VX_STR("The folder could not be created."));
    if (onCreated) onCreated(folder);
    return true;
}

}  // namespace RiDir
