// RiDir::SettingsView: the compact settings column of the Settings app: the three file-tree
// filters, the download folder, the git program and the command-line stack size, and Save.
//
// It edits the settings instance it was given in place (the check boxes at once, the fields
// on Save) and hands saving to `onSaved`; it never writes a file itself. Give it a copy of the
// published settings and publish the copy in `onSaved`.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class CheckBox;
class TextField;
}  // namespace Vx::Uix

namespace RiDir {

class Settings;

class SettingsView : public Vx::Uix::VStack {
    VX_OBJECT(SettingsView, "RiDir.SettingsView", Vx::Uix::VStack)
public:
    explicit SettingsView(const Vx::Ref<Settings>& settings);

    // Copies the fields into the settings, then runs onSaved (true without one).
    bool save();
    bool browseDownloads();
    bool browseGit();
    void styleCheckbox(const Vx::Ref<Vx::Uix::CheckBox>& box);

    Vx::Ref<Settings> settings;
    Vx::Lang::Function<bool()> onSaved;
    uint8_t backgroundPen;
    uint8_t textPen;
    uint8_t fieldPen;
    uint8_t buttonTextPen;
    uint8_t mutedPen;
    uint8_t accentPen;
    uint8_t checkPen;
    Vx::Ref<Vx::Uix::CheckBox> hideInfoCheck;
    Vx::Ref<Vx::Uix::CheckBox> hideGitCheck;
    Vx::Ref<Vx::Uix::CheckBox> hideDovraCheck;
    Vx::Ref<Vx::Uix::TextField> aminetPathField;
    Vx::Ref<Vx::Uix::TextField> gitPathField;
    Vx::Ref<Vx::Uix::TextField> cliStackField;
};

}  // namespace RiDir
