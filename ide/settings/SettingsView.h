// RiDir::SettingsView: the body of the "Settings" dialog: the file tree's filters, the Git
// repository scan depth and the git program, with Cancel and Apply.
//
// Apply copies the fields into the settings object it was given, closes its dialog and then
// runs the caller's onApplied (which saves and applies them); Cancel only closes the dialog.
#pragma once

#include "foundation/lang/Function.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class CheckBox;
class TextField;
}  // namespace Vx::Uix

namespace RiDir {

class ModalDialog;
class Settings;

class SettingsView : public Vx::Uix::VStack {
    VX_OBJECT(SettingsView, "RiDir.SettingsView", Vx::Uix::VStack)
public:
    SettingsView(const Vx::Ref<Settings>& settings, Vx::Lang::Function<void()> onApplied);

    // Keeps the hosting dialog so that the buttons can close it.
    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    // Copies the fields into the settings; the scan depth is kept within its bounds.
    void applyFields();
    bool apply();
    bool cancel();

    Vx::Ref<Settings> settings;
    Vx::Lang::Function<void()> onApplied;
    // Non-owning: the dialog holds this view, so it lives as long as the view is shown.
    ModalDialog* dialog = nullptr;
    Vx::Ref<Vx::Uix::CheckBox> hideInfoFiles;
    Vx::Ref<Vx::Uix::CheckBox> hideGitFolders;
    Vx::Ref<Vx::Uix::CheckBox> hideDovraFolders;
    Vx::Ref<Vx::Uix::TextField> scanDepth;
    Vx::Ref<Vx::Uix::TextField> gitPath;

private:
    void closeDialog();
};

}  // namespace RiDir
