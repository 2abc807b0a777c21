// RiDir::NewProjectView: the body of the "New workspace" panel: a parent folder ("Location"),
// the new folder's name and an optional workspace template.
//
// Create makes the one folder parent/name (never its parents, never over an existing folder),
// writes a built-in template's menus into it, opens it as the workspace and closes the panel;
// an extension template's script then runs in the new folder through the template runner.
// A missing location or name, or a folder that cannot be made, leaves the panel open with the
// reason in its status line.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/program/Program.h"
#include "ide/workspace/TemplateChoice.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Label;
class TextField;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

class NewProjectView : public Vx::Uix::VStack {
    VX_OBJECT(NewProjectView, "RiDir.NewProjectView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    // Opens the new folder as the workspace.
    using OpenAction = Vx::Lang::Function<bool(const StringRef&)>;

    NewProjectView();

    void setStatus(const StringRef& text);
    // Opens the template picker; the picked choice becomes the selected template.
    void chooseTemplate();
    void setTemplate(const Vx::Ref<TemplateChoice>& choice);
    // "Browse...": the folder requester's answer becomes the location.
    bool browse();
    void applyBrowseResult(const StringRef& path);
    bool performCreate();
    void closeSidebar();

    // Not owned: the main window outlives every panel.
    Vx::Uix::Window* window = nullptr;
    OpenAction onCreated;
    Program::TemplateRunner templateRunner;
    uint8_t backgroundPen;
    uint8_t textPen;
    uint8_t fieldPen;
    uint8_t accentPen;
    uint8_t buttonTextPen;
    uint8_t buttonPen;
    uint8_t mutedPen;
    Vx::Ref<Vx::Uix::TextField> parentField;
    Vx::Ref<Vx::Uix::TextField> nameField;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<TemplateChoice> selectedTemplate;
    Vx::Ref<Vx::Uix::Label> templateLabel;

private:
    Vx::Ref<Vx::Uix::Label> label(const char* text, uint8_t pen);
    Vx::Ref<Vx::Uix::TextField> field();
    void addButton(const char* text, uint8_t face, double padX, double padY, Vx::Lang::Function<bool()> action);
    Vx::Uix::Window* shownIn() const;
};

}  // namespace RiDir
