// RiDir::SettingsApp: the compact settings panel as a tool app (an overlay singleton titled
// "Settings") whose content is a SettingsView; its save action is the creator's.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/apps/App.h"

namespace RiDir {

class Settings;

class SettingsApp : public App {
    VX_OBJECT(SettingsApp, "RiDir.SettingsApp", App)
public:
    SettingsApp(const Vx::Ref<Settings>& settings, Vx::Lang::Function<bool()> saveAction);

    Vx::Ref<Settings> settings;
    Vx::Lang::Function<bool()> saveAction;
};

}  // namespace RiDir
