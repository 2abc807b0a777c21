/*
 * Wires a SettingsView into a tool app and hands it the creator's save callback.
 */
#include "ide/settings/SettingsApp.h"

#include "foundation/lang/Exception.h"
#include "ide/settings/SettingsView.h"

namespace RiDir {

SettingsApp::SettingsApp(const Vx::Ref<Settings>& settings, Vx::Lang::Function<bool()> saveAction)
    : settings(settings), saveAction(std::move(saveAction)) {
    VX_FRAME();
    title = VX_STR("Settings");
    placement = 1;
    overlay = true;
    singleton = true;
    auto view = Vx::make<SettingsView>(settings);
    // The parameter saveAction was moved from in the initializer list, so the member has to be
    // read here, through this->.
    view->onSaved = this->saveAction;
    content = view;
}

}  // namespace RiDir
